/*
 * Runs a member site generation as one sequence in Generate: find the member, read the website
 * row, provision, rebuild menus and scripts, fill the root pages, add index files, commit, then
 * record an audit row. createWebSite enters it with its own connection and the session's member;
 * GenerateFor enters it with a given member on the page's connection. The steps share fs_, site_,
 * the resolved folders and header_, which are set along the way, so their order matters. new_site_
 * replaces the request's flags with fixed ones, while chosen_member_ replaces just the member.
 */
#include "generator/create_web_site.h"

#include <optional>
#include "framework/audit_row.h"

#include "framework/sent_value.h"
#include "generator/column_pages.h"
#include "generator/constants_writer.h"
#include "generator/folder_names.h"
#include "generator/folder_provisioning.h"
#include "generator/get_attrib.h"
#include "generator/language_script.h"
#include "generator/menu_walk.h"
#include "generator/page_settings.h"
#include "generator/placeholder_replacer.h"
#include "generator/site_include.h"
#include "generator/site_index_files.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "platform/host/server.h"
#include "platform/host/state_store.h"

namespace velmora {
namespace {

// Releases the file-system object and the gathered changes when createWebSite ends, also when a
// step fails (nothing gathered is written then).
class GenerationLease {
 public:
  // Holds references to the component's own pointers, so the destructor empties the members
  // themselves and a later step call finds them null.
  GenerationLease(std::unique_ptr<FileSystem>& fs, std::unique_ptr<generator::SiteChanges>& site)
      : fs_(fs), site_(site) {}
  ~GenerationLease() {
    // The changes were built on *fs_, so they go before the file system does.
    site_.reset();
    fs_.reset();
  }
  GenerationLease(const GenerationLease&) = delete;
  GenerationLease& operator=(const GenerationLease&) = delete;

 private:
  std::unique_ptr<FileSystem>& fs_;
  std::unique_ptr<generator::SiteChanges>& site_;
};

// A file the generator rewrites but never creates: provisioning brings it.
void RequireExistingFile(generator::SiteChanges& site, const std::string& path) {
  if (!site.FileExists(path)) throw Error(err::kFileNotFound, "File not found: " + path);
}

// The size test comes first because the subtraction would wrap for a shorter s. The comparison is
// case-sensitive: "INDEX.HTM" does not end with ".htm".
bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

CreateWebSite::CreateWebSite() : PageComponent("CreateWebSite") {
  AddMethod("GetDataBase", [this](Args&) { return GetDataBase(); });
  AddMethod("createWebSite", [this](Args& a) {
    createWebSite(Arg(a, 0).TextOrEmpty(), Arg(a, 1).TextOrEmpty(), Arg(a, 2).TextOrEmpty(),
                  Arg(a, 3).TextOrEmpty(), Arg(a, 4).TextOrEmpty());
    return Variant();
  });
  AddMethod("CreateLanMu", [this](Args& a) {
    CreateLanMu(Arg(a, 0).TextOrEmpty(), Arg(a, 1).TextOrEmpty());
    return Variant();
  });
  AddMethod("ReplaceSymbol", [this](Args& a) {
    ReplaceSymbol(Arg(a, 0).TextOrEmpty(), Arg(a, 1).TextOrEmpty(), Arg(a, 2).TextOrEmpty());
    return Variant();
  });
  AddMethod("ReplaceAllSymbol", [this](Args& a) {
    ReplaceAllSymbol(Arg(a, 0).TextOrEmpty());
    return Variant();
  });
  AddMethod("ChangeTemplet", [this](Args&) {
    ChangeTemplet();
    return Variant();
  });
}

// Reads the stored settings, not arguments, so the caller must have filled them. The error is
// copied out because GetDataBase needs its number and createWebSite throws it again.
std::unique_ptr<Connection> CreateWebSite::OpenDataBase(Error* error) {
  std::string connection_string = "driver={SQL Server};server=" + sql_server_ + ";UID=" + sql_user_ +
                                  ";PWD=" + sql_password_ + ";database=" + database_;
  try {
    std::unique_ptr<Connection> connection = page().server->CreateConnection();
    connection->Open(connection_string);
    return connection;
  } catch (const Error& e) {
    Response& response = *page().response;
    response.Write("<p>无法连接数据库、顺利取得数据或执行SQL叙述");
    response.Write("<p>原因：" + e.description());
    response.Write("<p>错误来源：" + e.source());
    *error = e;
    return nullptr;
  }
}

Variant CreateWebSite::GetDataBase() {
  Error error(0, "");
  std::unique_ptr<Connection> connection = OpenDataBase(&error);
  // The script gets either a number or a connection object and has to tell them apart. On success
  // the script's variant takes over ownership.
  if (!connection) return Variant(error.number());
  return Variant(std::shared_ptr<Dispatch>(std::move(connection)));
}

void CreateWebSite::createWebSite(const std::string& sql_server, const std::string& database,
                                  const std::string& sql_user, const std::string& sql_password,
                                  const std::string& script_file_system) {
  // Stored before OpenDataBase, which builds its connection string from these members.
  sql_server_ = sql_server;
  database_ = database;
  sql_user_ = sql_user;
  sql_password_ = sql_password;
  script_file_system_ = script_file_system;

  Error error(0, "");
  std::unique_ptr<Connection> connection = OpenDataBase(&error);
  if (!connection) {
    // The paragraphs are already in the response here; the throw then stops the page with the same
    // number and source.
    throw Error(error.number(), "createWebSite: no database connection: " + error.description(), error.source());
  }
  // The page takes ownership, so the connection outlives this call, and the generation steps reach
  // it through page().connection.
  page().connection = std::move(connection);
  page().recordset = page().server->CreateRecordset();

  GenerationLease lease(fs_, site_);
  Generate();
}

void CreateWebSite::Generate() {
  PageContext& pc = page();
  Server& server = *pc.server;

  // In the other two modes GenerateFor has already set name and id, and reading the session would
  // overwrite them with the wrong member.
  if (!new_site_ && !chosen_member_) {
    user_name_ = pc.session->Get("UserName").TextOrEmpty();
    // The member id as a number, so that it binds as one on every backend; absent counts as 0.
    Variant session_id = pc.session->Get("UserID");
    user_id_ = session_id.IsEmptyOrNull() ? Variant(int32_t{0}) : Variant(session_id.ToLong());
  }
  generator::RequireFolderName("Member name", user_name_);

  {
    Recordset website;
    website.Open("select * from website where m_id=?", *pc.connection, CursorType::kKeyset, LockType::kReadOnly,
                 {user_id_});
    if (website.Eof()) {
      throw Error(err::kNoCurrentRecord, "No website row for member id " + user_id_.TextOrEmpty());
    }
    // Must run while the recordset is open on the row, since the header values are taken from its
    // fields. They are kept in header_ for the page loop and for ReplaceAllSymbol.
    header_ = generator::BuildHeaderValues(website);
    web_templet_ = website.Field("w_templet").TextOrEmpty();
    website.Close();
  }
  generator::RequireFolderName("Template name", web_templet_);

  // Has to exist before ChangeTemplet, which throws when fs_ is null. site_ comes later and is not
  // needed there.
  fs_ = server.CreateFileSystem(script_file_system_);
  // Runs before the menu walk in RebuildMenus, so the walk meets the new enable flags. The updates
  // go to the database and not into SiteChanges, so dropping the gathered changes does not undo
  // them.
  if (QueryFlag("ct")) ChangeTemplet();

  site_ = std::make_unique<generator::SiteChanges>(*fs_);
  generator::SiteChanges& site = *site_;
  const std::string member_folder = server.MapPath("home/" + user_name_);
  const std::string templet_folder = server.MapPath("Templet/" + web_templet_);
  // Provisioning takes the mapped paths, while the direct file steps below use these resolved
  // roots.
  member_folder_ = site.Root(member_folder);
  templet_folder_ = site.Root(templet_folder);

  generator::ProvisionMemberFolder(site, {member_folder, templet_folder, server.MapPath("Templet_common")},
                                   {.clear = QueryFlag("cp"), .full = QueryFlag("f")});
  if (new_site_ && regeneration_.switch_templet) site.CopyFolder(templet_folder_, member_folder_);
  if (new_site_ && (regeneration_.refresh_pages || regeneration_.switch_templet)) {
    // The common set is copied first and the template second, so for a name found in both, such as
    // index.htm, the template's page remains.
    for (const std::string& source_folder : {site.Root(server.MapPath("Templet_common")), templet_folder_}) {
      for (const std::string& name : site.RootFiles(source_folder)) {
        // These two have their own writers: PlaceSiteInclude handles conn.asp below, and
        // RebuildMenus writes const.asp.
        if (EqualsIgnoreCase(name, "conn.asp") || EqualsIgnoreCase(name, "const.asp")) continue;
        if (EndsWith(name, ".htm") || EndsWith(name, ".asp")) {
          site.CopyFile(site.Path(source_folder, name), site.Path(member_folder_, name));
        }
      }
    }
  }
  generator::PlaceSiteInclude(site, server, *pc.connection, user_name_, member_folder_);

  // Read after provisioning and a possible template switch, so it is the script of the template
  // now in the folder.
  std::string templet_js = site.ReadText(site.Path(member_folder_, "common/templet.js"));
  std::string init_head;
  std::string menu_script;
  const std::string init_js = site.Path(member_folder_, "common/init.js");

  // With "c" the menu script is built anew and init_head stays empty; without it the existing head
  // of init.js is kept in its place. Either one reaches the file only if "js" is set too.
  if (QueryFlag("c")) {
    RebuildMenus(menu_script);
  } else {
    init_head = generator::InitHeadOf(site.ReadText(init_js));
    // The kept head ends with the line end that stood before the old marker; the language block
    // brings its own, so without this every such call would add one more empty line.
    if (EndsWith(init_head, "\r\n")) init_head.resize(init_head.size() - 2);
  }

  if (QueryFlag("js")) {
    menu_script += generator::BuildLanguageBlock(
        *pc.connection,
        {user_name_, pc.request->ServerVariable("SERVER_NAME"), pc.request->ServerVariable("SERVER_PORT")});
    RequireExistingFile(site, init_js);
    // The order is kept head or new menus, then the language block, then the template's script.
    site.WriteText(init_js, init_head + menu_script + templet_js + "\r\n");
  }

  const generator::Replacements header = generator::HeaderReplacements(header_);
  // The control panel's own generations fill the site settings in the same rewrite.
  std::optional<generator::PageSettings> settings;
  if (new_site_) settings = generator::ReadPageSettings(*pc.connection, user_id_);
  // Comes after RebuildMenus so that item pages and top.asp copied into the root are filled as
  // well. const.asp also passes through this loop.
  for (const std::string& name : site.RootFiles(member_folder_)) {
    // The site include is no page of the site: it stays a copy of the open or the closed include.
    if (EqualsIgnoreCase(name, "conn.asp")) continue;
    if (!EndsWith(name, ".htm") && !EndsWith(name, ".asp")) continue;
    // Copied for each page because the settings pairs depend on the page name and must not pile up
    // from one page to the next.
    generator::Replacements replacements = header;
    if (settings) {
      for (auto& pair : generator::PageSettingsReplacements(*settings, name)) replacements.push_back(std::move(pair));
    }
    RewritePage(site.Path(member_folder_, name), replacements);
  }

  std::string style = GetAttrib(*pc.connection, "Type", user_id_, "counter");
  if (style != kNoAttrib) {
    // The style comes from an attribute row and becomes a path part, so it must name one folder.
    // Without such an attribute no counter pictures are copied.
    generator::RequireFolderName("Counter style", style);
    std::string source = server.MapPath("Templet/pic/counter/" + style);
    // Used for the displayed text alone; the copy below goes to the resolved member folder.
    std::string destination = server.MapPath("home/" + user_name_ + "/admin/count");
    // The generation page shows where the pictures go; a site made by another page writes nothing.
    if (!new_site_) pc.response->Write(source + "<br>" + destination);
    site.CopyFolder(site.Root(source), site.Path(member_folder_, "admin/count"));
  }

  // Looks at which pages exist, so it needs the copies made above, and its own files must be
  // gathered before Commit.
  WriteSiteIndexFiles();
  // Writes the gathered files. The audit row follows, so a generation that fails up to here
  // records none.
  site.Commit();
  // Who regenerated which site, with the flags that chose what was rebuilt.
  std::string flags;
  // The order of this list fixes the text: a request with js=1 and c=1 gives "c=1 js=1". The same
  // QueryFlag answers for a new site, so a template switch is recorded as "c=1 js=1 ct=1".
  for (const char* flag : {"c", "js", "cp", "f", "ct"}) {
    if (QueryFlag(flag)) flags += std::string(flags.empty() ? "" : " ") + flag + "=1";
  }
  RecordPageAuditRow(pc, new_site_ ? "create_site" : "generate", static_cast<int32_t>(user_id_.ToLong()), flags);
}

// Needs site_ and both resolved folders from Generate. The menu script is handed back, not
// written, because Generate joins it with the other parts of init.js.
void CreateWebSite::RebuildMenus(std::string& menu_script) {
  PageContext& pc = page();
  generator::SiteChanges& site = *site_;
  generator::MenuWalkResult walk = generator::WalkMenu(
      *pc.connection, user_id_, QueryText("menu"), QueryText("submenu"), [&](const generator::MenuPage& item_page) {
        // An item that points outside the member folder has no page to copy or fill, so the
        // callback leaves it alone.
        if (!generator::IsPageInsideFolder(item_page.item.href)) return;
        generator::CopyColumnPage(site, {templet_folder_, member_folder_}, item_page.column_page, item_page.item.href);
        std::string file = site.Path(member_folder_, item_page.item.href);
        // Without content this step is skipped, which leaves the content marker in the page. Name
        // and id are filled in either case.
        if (!item_page.content.empty()) RewritePage(file, {{std::string(generator::kContent), item_page.content}});
        RewritePage(file, {{std::string(generator::kThisPage), item_page.item.name}});
        RewritePage(file, {{std::string(generator::kMenuId), item_page.item.id}});
      });
  fold_menu_ = walk.fold_menu;
  menu_script = walk.menu_script;

  std::string folder_asp = site.Path(member_folder_, "admin/folder.asp");
  RequireExistingFile(site, folder_asp);
  site.WriteText(folder_asp, fold_menu_ + "\r\n");

  // Home page and home id are results of the walk, so the constants can be built only after it.
  std::string const_text = generator::BuildConstText(
      *pc.connection, {user_id_, user_name_, walk.home_page, walk.home_id, pc.request->ServerVariable("SERVER_NAME"),
                       pc.request->ServerVariable("SERVER_PORT")});
  std::string const_asp = site.Path(member_folder_, "const.asp");
  RequireExistingFile(site, const_asp);
  site.WriteText(const_asp, const_text + "\r\n");

  // Optional, unlike the two files above: a template without top.asp leaves the member's copy as
  // it is.
  std::string templet_top = site.Path(templet_folder_, "top.asp");
  if (site.FileExists(templet_top)) site.CopyFile(templet_top, site.Path(member_folder_, "top.asp"));
}

void CreateWebSite::WriteSiteIndexFiles() {
  PageContext& pc = page();
  generator::SiteChanges& site = *site_;
  std::string home;
  // index.asp wins when both exist; with neither, home stays empty and is passed on like that.
  for (const char* name : {"index.asp", "index.htm"}) {
    if (home.empty() && site.FileExists(site.Path(member_folder_, name))) home = name;
  }
  std::vector<std::string> pages;
  for (const std::string& href : generator::SitemapPages(*pc.connection, user_id_, home)) {
    // Asks the gathered state, so a page copied in this generation counts before it is on disk,
    // and an item without a page stays out of the sitemap.
    if (site.FileExists(site.Path(member_folder_, href))) pages.push_back(href);
  }
  // Without an application object the domain is empty text.
  const std::string domain = pc.application ? pc.application->Get("domain").TextOrEmpty() : std::string();
  generator::SiteIndexFiles files =
      generator::BuildSiteIndexFiles(*pc.connection, {user_id_, user_name_, domain}, pages);
  site.WriteText(site.Path(member_folder_, "robots.txt"), files.robots);
  // With no sitemap built, this step leaves a sitemap.xml from an earlier generation untouched.
  if (files.sitemap) site.WriteText(site.Path(member_folder_, "sitemap.xml"), *files.sitemap);
}

void CreateWebSite::GenerateNewSite(const Variant& member_id, const std::string& member_name) {
  // The empty braces leave both Regeneration options false.
  RegenerateSite(member_id, member_name, {});
}

void CreateWebSite::RegenerateSite(const Variant& member_id, const std::string& member_name,
                                   const Regeneration& what) {
  // Keeps its value after the call, which does no harm: it is read only while new_site_ is set,
  // and this line sets it again first.
  regeneration_ = what;
  GenerateFor(member_id, member_name, &CreateWebSite::new_site_);
}

void CreateWebSite::GenerateSiteOf(const Variant& member_id, const std::string& member_name) {
  GenerateFor(member_id, member_name, &CreateWebSite::chosen_member_);
}

// The member pointer lets one body serve both modes: RegenerateSite passes new_site_,
// GenerateSiteOf passes chosen_member_. No connection is opened here, so Generate uses the page's.
void CreateWebSite::GenerateFor(const Variant& member_id, const std::string& member_name,
                                bool CreateWebSite::*mode) {
  // There is no script argument to name the ProgID on this route, so it is fixed.
  script_file_system_ = "Scripting.FileSystemObject";
  this->*mode = true;
  user_id_ = Variant(member_id.ToLong());
  user_name_ = member_name;
  GenerationLease lease(fs_, site_);
  try {
    Generate();
  } catch (...) {
    // Cleared on failure too. Left set, it would make a later createWebSite on this object skip
    // the session and generate this member again.
    this->*mode = false;
    throw;
  }
  this->*mode = false;
}

void CreateWebSite::CreateLanMu(const std::string& source, const std::string& destination) {
  // RequireSite comes first because the two folder members are meaningful only during a
  // generation.
  generator::SiteChanges& site = RequireSite("CreateLanMu");
  generator::CopyColumnPage(site, {templet_folder_, member_folder_}, source, destination);
}

void CreateWebSite::ReplaceSymbol(const std::string& file_html, const std::string& old_text,
                                  const std::string& replacement) {
  generator::SiteChanges& site = RequireSite("ReplaceSymbol");
  // The change is gathered with the others and reaches the disk with Commit in Generate.
  RewritePage(site.Root(file_html), {{old_text, replacement}});
}

void CreateWebSite::ReplaceAllSymbol(const std::string& file_html) {
  generator::SiteChanges& site = RequireSite("ReplaceAllSymbol");
  // Uses the header values of the member being generated, which Generate read from the website
  // row.
  RewritePage(site.Root(file_html), generator::HeaderReplacements(header_));
}

// Uses site_ unchecked. The script-facing callers pass RequireSite first, and the others run
// inside Generate after site_ is set.
void CreateWebSite::RewritePage(const std::string& resolved_path, const generator::TextReplacements& replacements) {
  site_->Rewrite(resolved_path, replacements);
}

generator::SiteChanges& CreateWebSite::RequireSite(std::string_view method) {
  RequireFileSystem(method);
  // Covers the stretch of Generate in which fs_ is already set but site_ is not, as while
  // ChangeTemplet runs.
  if (!site_) {
    throw Error(err::kObjectRequired,
                "CreateWebSite." + std::string(method) + " works only as a step of createWebSite");
  }
  return *site_;
}

void CreateWebSite::ChangeTemplet() {
  // Asks for the file system alone, because Generate calls this before site_ exists.
  const FileSystem& fs = RequireFileSystem("ChangeTemplet");
  generator::MatchMenuToTemplet(*page().connection, fs, *page().server, user_id_, web_templet_);
}

const FileSystem& CreateWebSite::RequireFileSystem(std::string_view method) const {
  if (!fs_) {
    throw Error(err::kObjectRequired,
                "CreateWebSite." + std::string(method) + " works only as a step of createWebSite");
  }
  return *fs_;
}

bool CreateWebSite::QueryFlag(std::string_view name) const {
  // A new site always rebuilds menus and init.js, and follows the template only on a switch. "cp"
  // and "f" are always off here, so a control-panel run does not clear the folder.
  if (new_site_) return name == "c" || name == "js" || (name == "ct" && regeneration_.switch_templet);
  return QueryText(name) == "1";
}

std::string CreateWebSite::QueryText(std::string_view name) const {
  // Keeps the panel page's own "menu" and "submenu" fields out of the walk, which then gets empty
  // text for both.
  if (new_site_) return "";
  return SentValue(*CurrentPage().request, name).value_or("");
}

}  // namespace velmora
