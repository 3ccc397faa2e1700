// PagePolicy: the powers of one page, decided once when the page starts and enforced at the doors
// of the host objects and of the include loader.
//
// The installation's own pages have every power. Pages in a member's folder ("home/<name>/..." or
// "waphome/<name>/...", any letter case) hold members' text and run as that member's pages:
//   - includes only from their own member folder and the shared frame: files directly in "Home/"
//     and anything under "inc/";
//   - Request and Response as usual; Server.HTMLEncode and URLEncode; Server.MapPath only of paths
//     inside their own member folder;
//   - Session and Application read-only;
//   - Server.CreateObject only of the ProgIDs the installation allows for member pages
//     (member_page_progids in velmora.conf, empty by default).
// A refused call fails the page: the error (kPermissionDenied, "member page policy: ...") is thrown
// to the script, the response ends so that nothing else runs, and the page fails even when its
// script catches the error (PageEngine calls ThrowIfRefused after the run).
//
//   PagePolicy policy = PagePolicy::ForPage("/Home/anna/sitemap.asp", {"velmora.test"});
//   policy.restricted();                              // true
//   policy.AllowsInclude("/home/anna/const.asp");     // true
//   policy.AllowsInclude("/conn.asp");                // false
//   policy.AllowsProgId("ADODB.Connection");          // false
//
// Thread-safety: one request's thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class PagePolicy {
 public:
  // Every power: the installation's own pages.
  PagePolicy() = default;
  // The policy of the page at `web_path` ("/" + its path under the web root, as found on disk).
  static PagePolicy ForPage(std::string_view web_path, std::vector<std::string> member_prog_ids);

  bool restricted() const { return !member_folder_.empty(); }
  // "/home/anna" or "/waphome/anna" in lower case; empty for the installation's pages.
  const std::string& member_folder() const { return member_folder_; }

  // `web_path` as for ForPage, of the file to include.
  bool AllowsInclude(std::string_view web_path) const;
  // `web_path` of a mapped path under the web root ("/" for the root itself).
  bool AllowsMapPath(std::string_view web_path) const;
  bool AllowsProgId(std::string_view prog_id) const;
  bool AllowsStateWrites() const { return !restricted(); }

  // Records the refused call and throws it as velmora::Error kPermissionDenied. `what` names the
  // call, e.g. "Server.CreateObject(\"ADODB.Connection\")".
  [[noreturn]] void Refuse(const std::string& what);
  // Throws the first refusal again, if there was one.
  void ThrowIfRefused() const;

 private:
  std::string member_folder_;
  std::vector<std::string> prog_ids_;
  std::string refusal_;
};

}  // namespace velmora
