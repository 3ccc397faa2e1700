/*
 * Registers two script-callable methods and passes their positional arguments on as text or
 * variants. comnonfolder checks the names, maps the three folders and gathers the provisioning in
 * a SiteChanges, which it commits as its last step. ReplaceAllSymbol works on a single file and
 * hands its placeholder pairs straight to the replacer, without a SiteChanges. Both take their
 * file system from CallerFileSystem, which may create own_fs_ and keep it for later calls.
 */
#include "generator/admin_create.h"

#include "framework/sent_value.h"
#include "generator/folder_names.h"
#include "generator/folder_provisioning.h"
#include "generator/placeholder_replacer.h"
#include "generator/site_include.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "platform/host/server.h"

namespace velmora {
namespace {

// A flag of the query string or, for a posted form, of the form.
bool QueryFlag(std::string_view name) { return SentValue(*CurrentPage().request, name) == "1"; }

// The `shuju` field of the member row the page passed.
Variant ShujuOf(const Variant& member_row) {
  std::shared_ptr<Dispatch> row = member_row.ToObject();
  // The platform's own Recordset is read directly; another row object is asked by name through its
  // Collect member.
  if (auto* recordset = dynamic_cast<Recordset*>(row.get())) return recordset->Field("shuju");
  Args args{Variant("shuju")};
  return row->Invoke("Collect", args);
}

}  // namespace

Admin_create::Admin_create() : PageComponent("Admin_create") {
  AddMethod("comnonfolder", [this](Args& a) {
    comnonfolder(Arg(a, 0), Arg(a, 1).TextOrEmpty(), Arg(a, 2).TextOrEmpty(), Arg(a, 3));
    return Variant();
  });
  AddMethod("ReplaceAllSymbol", [this](Args& a) {
    ReplaceAllSymbol(a);
    return Variant();
  });
}

std::string Admin_create::CommonSetFor(const Variant& shuju) {
  if (shuju.IsNumeric() && !shuju.IsEmptyOrNull() && shuju.ToDouble() == 2.0) return "Templet_common2";
  return "Templet_common";
}

// The result is a plain reference, either to the caller's object or to own_fs_. The caller's
// object must therefore stay alive while the reference is in use.
const FileSystem& Admin_create::CallerFileSystem(const Variant& fs) {
  std::shared_ptr<Dispatch> object = fs.ToObject();
  if (auto* file_system = dynamic_cast<FileSystem*>(object.get())) return *file_system;
  if (object->TypeName() != "FileSystemObject") {
    throw Error(err::kTypeMismatch, "Admin_create: a file-system object was expected, not " +
                                        std::string(object->TypeName()));
  }
  // Created on first need and reused by later calls on this component.
  if (!own_fs_) own_fs_ = page().server->CreateFileSystem();
  return *own_fs_;
}

void Admin_create::comnonfolder(const Variant& fs, const std::string& user_name, const std::string& web_templet,
                                const Variant& member_row) {
  // Both names become parts of the paths mapped below, so they are checked before any MapPath.
  generator::RequireFolderName("Member name", user_name);
  generator::RequireFolderName("Template name", web_templet);
  const FileSystem& file_system = CallerFileSystem(fs);
  std::string common = CommonSetFor(ShujuOf(member_row));
  Server& server = *page().server;
  generator::ProvisionFolders folders{server.MapPath("home/" + user_name), server.MapPath("Templet/" + web_templet),
                                      server.MapPath(common)};
  generator::SiteChanges site(file_system);
  generator::ProvisionMemberFolder(
      site, folders,
      {.clear = QueryFlag("cp"), .full = QueryFlag("f"), .keep_existing_admin = true, .copy_editor = true});
  // The include is placed from database data. Without an open page connection this step is skipped
  // and the provisioned folder is still committed.
  if (page().connection) generator::PlaceSiteInclude(site, server, *page().connection, user_name, site.Root(folders.member));
  // A step that throws above leaves before this line, so its gathered changes are not committed.
  site.Commit();
}

void Admin_create::ReplaceAllSymbol(Args& a) {
  std::string file = Arg(a, 0).TextOrEmpty();
  const FileSystem& file_system = CallerFileSystem(Arg(a, 1));
  auto text = [&](size_t i) { return Arg(a, i).TextOrEmpty(); };
  // The pairs follow the script's argument order: 2 is the logo, 3 the company, and so on up to 9,
  // the ICP text.
  generator::Replacements replacements{
      {std::string(generator::kLogo), text(2)},        {std::string(generator::kCompany), text(3)},
      {std::string(generator::kBanner), text(4)},      {std::string(generator::kTitle), text(5)},
      {std::string(generator::kFootNote), text(6)},    {std::string(generator::kDescription), text(7)},
      {std::string(generator::kKeywords), text(8)},    {std::string(generator::kIcp), text(9)}};
  generator::ReplacePlaceholders(file_system, file, replacements);
}

}  // namespace velmora
