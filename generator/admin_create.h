// Admin_create (velmora.Admin_create): provisions a new member's folder for the control panel's
// site creation page and fills the header placeholders of its pages with values the page built.
//
//   var fso = Server.CreateObject("Scripting.FileSystemObject");
//   var make = Server.CreateObject("velmora.Admin_create");
//   make.comnonfolder(fso, "anna", "blue", rsMember);    // rsMember positioned on the member row
//   make.ReplaceAllSymbol(Server.MapPath("home/anna/index.htm"), fso, logo, company, banner, title,
//                         footnote, description, keywords, icp);
//
// comnonfolder picks the common set by the member row's `shuju`: 2 gives "Templet_common2", any
// other value (1, empty, unknown) "Templet_common", the set every site can be built from. The query
// flags "cp" and "f" of the calling page clear and fully copy as in createWebSite; an existing
// "admin" is left as it is and the common "editor" folder is copied too. Member and template names
// that do not name a single folder are refused before any file step.
//
// Failure: errors of the copies reach the page; nothing is written to the response.
#pragma once

#include <memory>
#include <string>

#include "framework/page_component.h"
#include "platform/file_system.h"

namespace velmora {

class Admin_create : public PageComponent {
 public:
  Admin_create();

  // The common set folder name for a `shuju` value.
  static std::string CommonSetFor(const Variant& shuju);

 private:
  void comnonfolder(const Variant& fs, const std::string& user_name, const std::string& web_templet,
                    const Variant& member_row);
  void ReplaceAllSymbol(Args& args);
  // The caller's file-system object; an object of the page's host that is not ours directly is
  // served by an equal one created through the page.
  const FileSystem& CallerFileSystem(const Variant& fs);

  std::unique_ptr<FileSystem> own_fs_;
};

}  // namespace velmora
