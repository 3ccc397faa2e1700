/*
 * Decides what a page may do from the folder it lies in. ForPage sets member_folder_ for a
 * member's page, and an empty member_folder_ means no restriction. The Allows methods only answer;
 * Refuse records the refusal and throws, and ThrowIfRefused brings it up again after the run.
 * Paths are compared as text, so they must arrive with ".." already resolved.
 */
#include "server/webroot/page_policy.h"

#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora {
namespace {

// True when `path` is `folder` itself or lies below it; both lower case, `folder` without a
// trailing "/".
bool IsWithinFolder(std::string_view path, std::string_view folder) {
  // The next character must be "/", or "/home/annabel" would pass as part of "/home/anna".
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

PagePolicy PagePolicy::ForPage(std::string_view web_path, std::vector<std::string> member_prog_ids) {
  PagePolicy policy;
  const std::string lower = ToLowerAscii(web_path);
  for (std::string_view top : {"/home/", "/waphome/"}) {
    if (!lower.starts_with(top)) continue;
    // For "/home/anna/a.asp" the search starts at 6 and finds the slash at 10, which gives
    // "/home/anna".
    const size_t name_end = lower.find('/', top.size());
    // A file directly in "home/" belongs to the installation (the shared frame); a member's page lies
    // inside "home/<name>/".
    if (name_end == std::string::npos || name_end == top.size()) continue;
    policy.member_folder_ = lower.substr(0, name_end);
    policy.prog_ids_ = std::move(member_prog_ids);
  }
  return policy;
}

bool PagePolicy::AllowsInclude(std::string_view web_path) const {
  if (!restricted()) return true;
  const std::string lower = ToLowerAscii(web_path);
  if (IsWithinFolder(lower, member_folder_)) return true;
  if (IsWithinFolder(lower, "/inc")) return true;
  // 6 is the length of "/home/": "/home/top.asp" has no further slash and passes,
  // "/home/bob/x.asp" has one at 9 and does not.
  return lower.starts_with("/home/") && lower.find('/', 6) == std::string::npos;
}

bool PagePolicy::AllowsMapPath(std::string_view web_path) const {
  return !restricted() || IsWithinFolder(ToLowerAscii(web_path), member_folder_);
}

bool PagePolicy::AllowsProgId(std::string_view prog_id) const {
  if (!restricted()) return true;
  for (const std::string& allowed : prog_ids_) {
    if (EqualsIgnoreCase(allowed, prog_id)) return true;
  }
  return false;
}

void PagePolicy::Refuse(const std::string& what) {
  std::string message = "member page policy: " + what + " is not allowed for the pages of " + member_folder_;
  // The first refusal is kept, even if the script catches it and runs into another.
  if (refusal_.empty()) refusal_ = message;
  throw Error(err::kPermissionDenied, message, "page");
}

void PagePolicy::ThrowIfRefused() const {
  if (!refusal_.empty()) throw Error(err::kPermissionDenied, refusal_, "page");
}

}  // namespace velmora
