// Provisioning of a member folder: copies what every site needs from a common set and the pages of
// the chosen template into "home/<member>", first clearing it when asked.
//
//   ProvisionFolders folders{fs_member, fs_templet, fs_common};   // physical paths
//   SiteChanges site(fs);
//   ProvisionMemberFolder(site, folders, {.clear = cp, .full = f});
//   site.Commit();                                                  // nothing is written before
//
// Clearing (clear, and only when the member folder has "images"): deletes "images" and every file
// lying directly in the member folder, read-only ones included; other sub-folders stay. Provisioning
// then runs when clear is set or when the member folder, its "admin" or its "images" is missing:
//   full copy:    template folder -> member, common folder -> member, common root files -> member;
//   partial copy: common admin (skipped when keep_existing_admin and "admin" exists), common editor
//                 (when copy_editor), common "common", common root files, template "images",
//                 template root files.
// Every copy replaces same-named files and keeps files the source lacks. The steps are gathered in
// the SiteChanges: what the clearing gives up is deleted only when the changes are committed, after
// the new files are in place, and only where no copy puts a file again.
//
// Failure: a missing template or common folder throws velmora::Error while gathering, before any
// file is touched; a locked file throws when the changes are committed.
#pragma once

#include <string>

#include "generator/site_changes.h"

namespace velmora::generator {

struct ProvisionFolders {
  std::string member;   // M: "home/<member name>"
  std::string templet;  // T: "Templet/<template name>"
  std::string common;   // C: "Templet_common" or "Templet_common2"
};

struct ProvisionOptions {
  bool clear = false;                // query flag "cp"
  bool full = false;                 // query flag "f"
  bool keep_existing_admin = false;  // Admin_create: an existing "admin" is left as it is
  bool copy_editor = false;          // Admin_create: the common "editor" folder is copied too
};

// Returns true when it copied (provisioning ran), false when the folder was complete.
bool ProvisionMemberFolder(SiteChanges& site, const ProvisionFolders& folders, const ProvisionOptions& options);

}  // namespace velmora::generator
