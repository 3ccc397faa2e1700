// createrss (velmora.createrss): stores the playlist text a mytv page composed as the member's
// "/home/<name>/mytv/playlist.xml" (UTF-8 with byte-order mark, replacing the file there) and sends
// the browser on to "../Admin_mytv4.asp".
//
//   obj.rss(Session("UserName"), xml);
//
// Failure (reaches the page, no redirect, no file written): a user name that is not one folder name
// (empty, "." or "..", with "/" or "\"), a missing member or mytv folder, a failing write.
#pragma once

#include <string>

#include "framework/page_component.h"

namespace velmora {

class createrss : public PageComponent {
 public:
  createrss();

  void rss(const std::string& user_name, const std::string& playlist);
};

}  // namespace velmora
