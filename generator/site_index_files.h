// The files that tell search engines about a generated site: robots.txt and sitemap.xml in the
// member folder, written by every generation with the site's pages (the home page, then the enabled
// menu items' pages in menu order).
//
// A sitemap must list absolute addresses, so it is written only when the site's address is known:
// the member's primary bound domain (site_domain, d_kind 0) as "http://<domain>/" (https when the
// installation's configured domain is an https address), else the installation's configured domain
// (velmora.conf "domain", the application value "domain") followed by "/Home/<member>/". With
// neither, sitemap.xml is not written (an old one stays) and robots.txt names no sitemap.
//
//   SiteIndexFiles files = BuildSiteIndexFiles(connection, {id, "anna", "http://sites.example"},
//                                              {"index.asp", "about.asp"});
//   files.robots   == "User-agent: *\nDisallow: /Home/anna/admin/\nSitemap: http://sites.example/Home/anna/sitemap.xml\n"
//   files.sitemap  == "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset ...>...</urlset>\n"
//
// Addresses are ASCII: bytes outside it are percent-encoded and the XML's special characters are
// escaped, so both files are the same bytes in every code page.
// Failure: a failing query throws velmora::Error kDatabase. Thread-safety: stateless.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/database/connection.h"

namespace velmora::generator {

struct SiteIndexInput {
  Variant member_id;
  std::string member_name;
  std::string configured_domain;  // the application value "domain", may be empty
};

struct SiteIndexFiles {
  std::string robots;
  std::optional<std::string> sitemap;  // nullopt: no absolute address known
};

// The site's address ending in "/", or "" when none is known.
std::string SiteBaseAddress(Connection& connection, const SiteIndexInput& input);

// The pages a sitemap lists, in order: the home page when the folder has one (home_page, may be
// empty), then each enabled menu item's page that lies directly in the folder; each page once.
std::vector<std::string> SitemapPages(Connection& connection, const Variant& member_id, const std::string& home_page);

SiteIndexFiles BuildSiteIndexFiles(Connection& connection, const SiteIndexInput& input,
                                   const std::vector<std::string>& pages);

}  // namespace velmora::generator
