// The mobile page state: the four values every visitor page of the wap library works with, next to
// the PageContext (CurrentPage()) that holds the host objects and the database session.
//
//   WapStartPage(context);                    // sets all four afresh
//   PageBuffer() += "<p>...</p>\r\n";         // the page text, written once by WapEndPage
//   if (IsXhtml()) ...;                       // false: WML 1.1
//   "<a href=\"x.asp?" + LinkParams() + "\">" // userid, username and siteid of the request
//
// Like the PageContext, the state belongs to the worker thread that runs the request: components
// that one page creates share it, requests never do, and nothing is locked. It lives from
// WapStartPage to WapEndPage.
#pragma once

#include <string>

namespace velmora::wap {

struct WapPageState {
  std::string page_buffer;
  bool is_xhtml = true;
  std::string link_params;
  bool show_templete_pic = false;
  // Value of Const_ScriptFileSystem in "\inc\fso.asp", held when this request read the file.
  std::string const_script_file_system;
  // Set when the page start or the page body failed: the page end then writes nothing, so a failed
  // page never sends a half-built document.
  bool discarded = false;
};

// The calling thread's mobile page state.
WapPageState& CurrentWapPage();

inline std::string& PageBuffer() { return CurrentWapPage().page_buffer; }
inline bool IsXhtml() { return CurrentWapPage().is_xhtml; }
inline const std::string& LinkParams() { return CurrentWapPage().link_params; }
inline bool ShowTempletePic() { return CurrentWapPage().show_templete_pic; }

}  // namespace velmora::wap
