#include "generator/site_index_files.h"

#include <set>

#include "generator/generator_text.h"
#include "platform/component/dispatch.h"
#include "platform/site_address.h"

namespace velmora::generator {
namespace {

// Percent-encodes what is no unreserved or path character of an address.
std::string AddressPath(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsPlainPage(const std::string& href) {
  return !href.empty() && href.find_first_of("/\\:?#") == std::string::npos && href != "." && href != ".." &&
         href.find("..") == std::string::npos;
}

// The site's address ending in "/" ("" when unknown), and whether the site answers at a host of its
// own (its folder is that host's root).
struct BaseAddress {
  std::string address;
  bool own_host = false;
};

BaseAddress BaseOf(Connection& connection, const SiteIndexInput& input) {
  const std::string configured = SiteAddressOf(input.configured_domain);
  Variant bound = connection.Scalar("select d_name from site_domain where m_id=? and d_kind=0", {input.member_id});
  if (!bound.IsEmptyOrNull() && !TrimmedText(bound).empty()) {
    const bool secure = ToLowerAscii(configured).rfind("https://", 0) == 0;
    return {std::string(secure ? "https://" : "http://") + TrimmedText(bound) + "/", true};
  }
  if (configured.empty()) return {};
  return {configured + "/Home/" + AddressPath(input.member_name) + "/", false};
}

}  // namespace

std::string SiteBaseAddress(Connection& connection, const SiteIndexInput& input) {
  return BaseOf(connection, input).address;
}

std::vector<std::string> SitemapPages(Connection& connection, const Variant& member_id, const std::string& home_page) {
  std::vector<std::string> pages;
  std::set<std::string> seen;
  auto add = [&](const std::string& page) {
    if (!IsPlainPage(page) || !seen.insert(ToLowerAscii(page)).second) return;
    pages.push_back(page);
  };
  if (!home_page.empty()) add(home_page);
  // Each top-level item followed by its second-level items, as the menu shows them.
  QueryResult items = connection.Select(
      "select m.mn_href from menu m left join menu p on p.id = m.mn_parent and p.m_id = m.m_id "
      "where m.m_id = ? and m.mn_enable > 0 and (p.id is null or p.mn_enable > 0) "
      "order by coalesce(p.mn_index, m.mn_index), coalesce(p.id, m.id), "
      "case when p.id is null then 0 else 1 end, m.mn_index, m.id",
      {member_id});
  for (const auto& row : items.rows) add(TrimmedText(row[0]));
  return pages;
}

SiteIndexFiles BuildSiteIndexFiles(Connection& connection, const SiteIndexInput& input,
                                   const std::vector<std::string>& pages) {
  SiteIndexFiles files;
  const BaseAddress base_address = BaseOf(connection, input);
  const std::string& base = base_address.address;
  const std::string folder_path =
      base_address.own_host ? "/" : "/Home/" + AddressPath(input.member_name) + "/";
  files.robots = "User-agent: *\nDisallow: " + folder_path + "admin/\n";
  if (base.empty()) return files;
  files.robots += "Sitemap: " + base + "sitemap.xml\n";
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  for (const std::string& page : pages) {
    xml += "<url><loc>" + ReplaceAll(base + AddressPath(page), "&", "&amp;") + "</loc></url>\n";
  }
  files.sitemap = xml + "</urlset>\n";
  return files;
}

}  // namespace velmora::generator
