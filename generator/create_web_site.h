// CreateWebSite (velmora.CreateWebSite): builds and rebuilds a member's website folder
// "home/<member>" from the member's template "Templet/<template>" and the common set
// "Templet_common".
//
// A control-panel page creates it, calls createWebSite once with the database settings and the
// file-system ProgID, and the page end closes the connection createWebSite opened:
//
//   var site = Server.CreateObject("velmora.CreateWebSite");
//   site.createWebSite(strSQLServer, strSQLDataBase, strSQLUser, strSQLPassword,
//                      "Scripting.FileSystemObject");
//
// Query flags of the calling page (each counts only as the text "1"): "cp" clear and provision
// again, "f" full copy while provisioning, "c" rebuild menus, item pages, admin/folder.asp,
// const.asp and top.asp, "js" rewrite common/init.js, "ct" bring the menu items' enable flags in
// line with the template before anything is copied (ChangeTemplet); "menu"/"submenu" choose the
// item pages rebuilt.
//
// The member comes from the session ("UserName", "UserID"). Member name, template name and counter
// style must each name one folder; anything else is refused before any file step.
//
// The whole generation is gathered in memory first (generator::SiteChanges) and written at the end
// in one pass: each file at most once, beside its old version and renamed into place, files whose
// bytes stay the same untouched, and files that a clearing ("cp") gives up deleted last. A
// generation stopped at any moment leaves every file as it was or as it becomes, and regenerating
// with the same data leaves every file byte-identical.
//
// Every generation also writes robots.txt and, when the site's absolute address is known, sitemap.xml
// (generator/site_index_files.h).
//
// Failure: apart from GetDataBase, which writes its three paragraphs, errors are not caught: they
// reach the page. An error while gathering (a missing template, file or marker, a failing query)
// leaves the member folder as it was; one while writing leaves the files written before it new.
// The methods other than GetDataBase and createWebSite work only while createWebSite runs (they
// are its steps); called on their own they throw kObjectRequired.
#pragma once

#include <memory>
#include <string>

#include "framework/page_component.h"
#include "generator/header_values.h"
#include "generator/site_changes.h"
#include "platform/error.h"
#include "platform/file_system.h"

namespace velmora {

class CreateWebSite : public PageComponent {
 public:
  CreateWebSite();

  // The connection opened with the ODBC string of the stored settings, or, on failure, the error
  // number after writing the three error paragraphs.
  Variant GetDataBase();
  void createWebSite(const std::string& sql_server, const std::string& database, const std::string& sql_user,
                     const std::string& sql_password, const std::string& script_file_system);
  void CreateLanMu(const std::string& source, const std::string& destination);
  void ReplaceSymbol(const std::string& file_html, const std::string& old_text, const std::string& replacement);
  void ReplaceAllSymbol(const std::string& file_html);
  void ChangeTemplet();

  // The first generation of an account the control panel has just created (not the session's
  // member): provisions "home/<member_name>" and builds menus, item pages, const.asp and
  // common/init.js, as createWebSite with the flags c and js, on the page's open connection.
  // REQUIRES: a started page whose connection is open. Failure: as createWebSite.
  void GenerateNewSite(const Variant& member_id, const std::string& member_name);

  // What a regeneration of a member's site by the control panel does besides GenerateNewSite's work.
  struct Regeneration {
    // The root pages (.htm, .asp) of the common set and the template are copied again before they
    // are filled, so that changed site settings reach every page.
    bool refresh_pages = false;
    // The site has just been given another template (w_templet): the menu items' enable flags follow
    // it (ChangeTemplet), and the whole template folder (its pages, images, style sheet and
    // common/templet.js) is copied into the member folder. The content stays in the database.
    bool switch_templet = false;
  };
  // A generation of the member's site as GenerateNewSite, for a site that exists, with the site
  // settings filled into every root page (generator/page_settings.h).
  void RegenerateSite(const Variant& member_id, const std::string& member_name, const Regeneration& what);

  // A generation as createWebSite, with the flags of the request, of the named account's site
  // instead of the session's (the HTTP API generating a member's site for its administrator or
  // agent, who checked that they may). REQUIRES: a started page whose connection is open.
  // Failure: as createWebSite.
  void GenerateSiteOf(const Variant& member_id, const std::string& member_name);

 private:
  // Opens a connection from the stored settings; on failure writes the error paragraphs, sets
  // *error and returns nullptr.
  std::unique_ptr<Connection> OpenDataBase(Error* error);
  const FileSystem& RequireFileSystem(std::string_view method) const;
  bool QueryFlag(std::string_view name) const;
  std::string QueryText(std::string_view name) const;
  void Generate();
  void RebuildMenus(std::string& menu_script);
  // The generation's changes; kObjectRequired outside createWebSite.
  generator::SiteChanges& RequireSite(std::string_view method);
  void RewritePage(const std::string& resolved_path, const generator::TextReplacements& replacements);
  // robots.txt and sitemap.xml of the member folder, with the pages as the generation leaves them.
  void WriteSiteIndexFiles();
  // Generates the member's site with `mode` (new_site_ or chosen_member_) set while it runs.
  void GenerateFor(const Variant& member_id, const std::string& member_name, bool CreateWebSite::*mode);

  std::string sql_server_;
  std::string database_;
  std::string sql_user_;
  std::string sql_password_;
  std::string script_file_system_;
  std::unique_ptr<FileSystem> fs_;
  std::unique_ptr<generator::SiteChanges> site_;
  std::string member_folder_;   // resolved physical paths, while createWebSite runs
  std::string templet_folder_;
  std::string user_name_;
  Variant user_id_;
  std::string web_templet_;
  generator::HeaderValues header_;
  std::string fold_menu_;
  // Set by GenerateNewSite: the member generated instead of the session's, and the flags used
  // instead of the request's.
  bool new_site_ = false;
  Regeneration regeneration_;
  // Set by GenerateSiteOf: the member generated instead of the session's, with the request's flags.
  bool chosen_member_ = false;
};

}  // namespace velmora
