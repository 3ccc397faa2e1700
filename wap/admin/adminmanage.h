// adminmanage: the control panel's maintenance of a member's mobile site.
//
//   AdminClass_DoAction()  create, edit and delete classes of the member's class tree, from the
//                          posted form (submit "新建" creates, "保存" saves an edit) and the query
//                          string (act "del" deletes), in that order within one call
//   CreateSite()           the member's folder "waphome/<user name>" with "upfile", the files of
//                          the chosen mobile template, and the entry page index.asp
//   AdminManager()         does nothing
//
// The member is the session's "userid" and "username" (kept by the control panel). Without a
// member id in the session nothing is changed. Nothing is written to the response: the calling
// page reports the result.
//
// Ids (the session's member, the class ids, the parent) are 32-bit numbers; kind and sort key 16-bit.
// A class name longer than 100 characters, or an icon or address longer than 255, is refused through
// the error page before any statement, on every database.
// Failure: a number field present but blank, not a number or outside its range, a failing statement
// or a failing file operation throws velmora::Error and stops the call there; steps already done stay.
#pragma once

#include <cstddef>

#include "platform/component/component.h"

namespace velmora::wap {

inline constexpr size_t kMaxClassNameChars = 100;
inline constexpr size_t kMaxClassIconChars = 255;  // the icon and the external link's address
inline constexpr const char* kClassTextTooLongMessage =
    "对不起，栏目名称不能超过100个字，图标和链接地址不能超过255个字！";

class adminmanage : public ComponentBase {
 public:
  adminmanage();

  void OnStartPage(ScriptingContext& context) override;
  void OnEndPage() override;

  void AdminClass_DoAction();
  void CreateSite();
  void AdminManager() {}

 private:
  bool started_ = false;
  bool verified_ = false;  // a POST carrying the session's request token
};

}  // namespace velmora::wap
