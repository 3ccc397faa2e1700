// Member folders for the site tools: the check that a member's name is one folder name under
// "home/", and the measured size of a member's folder.
//
//   RequireMemberFolderName(name);                       // throws for "", "..", "a/b", "a\\b"
//   uint64_t used = FolderSizeBytes(web_root + "/home/anna");
//
// Failure: RequireMemberFolderName throws velmora::Error kInvalidProcedureCall; FolderSizeBytes
// throws velmora::Error kPermissionDenied naming the path it could not read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// True when name is one folder name: not empty, not "." or "..", no "/", "\" or NUL.
bool IsMemberFolderName(std::string_view name);
void RequireMemberFolderName(std::string_view name);

// Total size in bytes of the regular files under the folder, sub-folders included. Symbolic links
// are neither followed nor counted. A missing folder holds nothing and gives 0.
uint64_t FolderSizeBytes(const std::string& folder);

}  // namespace velmora
