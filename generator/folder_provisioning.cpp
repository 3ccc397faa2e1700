/*
 * Decides whether a member folder needs filling and gathers the clear and copy steps in an order
 * where later copies win.
 */
#include "generator/folder_provisioning.h"

namespace velmora::generator {

bool ProvisionMemberFolder(SiteChanges& site, const ProvisionFolders& folders, const ProvisionOptions& options) {
  const std::string m = site.Root(folders.member);
  const std::string t = site.Root(folders.templet);
  const std::string c = site.Root(folders.common);
  const auto in = [&](const std::string& folder, std::string_view name) { return site.Path(folder, name); };

  if (options.clear && site.FolderExists(in(m, "images"))) {
    site.ClearFolder(in(m, "images"));
    site.ClearRootFiles(m);
  }

  // A requested clear forces the copy even when "images" was missing and nothing was cleared.
  bool go_on = options.clear || !site.FolderExists(m) || !site.FolderExists(in(m, "admin")) ||
               !site.FolderExists(in(m, "images"));
  if (!go_on) return false;

  if (options.full) {
    site.CopyFolder(t, m);
    // Copied after the template, so the common file wins where both hold the same name.
    site.CopyFolder(c, m);
    site.CopyRootFiles(c, m);
    return true;
  }
  if (!options.keep_existing_admin || !site.FolderExists(in(m, "admin"))) {
    site.CopyFolder(in(c, "admin"), in(m, "admin"));
  }
  if (options.copy_editor) site.CopyFolder(in(c, "editor"), in(m, "editor"));
  site.CopyFolder(in(c, "common"), in(m, "common"));
  site.CopyRootFiles(c, m);
  site.CopyFolder(in(t, "images"), in(m, "images"));
  // Here the template comes last, so its root files replace common ones of the same name, the
  // reverse of the full copy.
  site.CopyRootFiles(t, m);
  return true;
}

}  // namespace velmora::generator
