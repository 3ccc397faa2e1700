/*
 * Checks a posted name and password against the visitor rows of one member's site. On a match it
 * stores the visitor in the session and redirects to the mobile home page; otherwise it builds a
 * short failure page. The matching row's id and name are kept outside the loop, because the
 * session is set only after the search has ended.
 */
#include "wap/pages/checklogin.h"

#include <optional>
#include <string>

#include "framework/page_context.h"
#include "platform/database/recordset.h"
#include "platform/password_hash.h"
#include "wap/framework/char_refs.h"
#include "wap/framework/request_values.h"
#include "wap/framework/wap_page_lifecycle.h"
#include "wap/framework/wap_page_state.h"
#include "wap/pages/content_items.h"
#include "wap/pages/mobile_home_address.h"

namespace velmora::wap {

void checklogin::BuildPage() {
  PageContext& page = CurrentPage();
  const std::string name = page.request->Form().Item("username").value_or("");
  const std::string password = page.request->Form().Item("password").value_or("");
  const int32_t member_id = RequestMemberId();

  Recordset& visitors = *page.recordset;
  visitors.Open("select * from web_member where m_name=? and m_id=?", *page.connection, CursorType::kKeyset,
                LockType::kReadOnly, {Variant(name), Variant(member_id)});
  std::optional<Variant> visitor_id;
  Variant visitor_name;
  // Empty form values never log in, whatever a row holds.
  if (!name.empty() && !password.empty()) {
    // More than one row can carry the same name, so a row whose password fails is skipped and the
    // next one is tried.
    for (; !visitors.Eof(); visitors.MoveNext()) {
      const std::string stored = visitors.Field("m_password").TextOrEmpty();
      const PasswordCheck check = VerifyPassword(stored, password);
      if (!check.ok) continue;
      visitor_id = visitors.Field("id");
      visitor_name = visitors.Field("m_name");
      // The clear password is at hand only during a login, so this is where an outdated stored
      // value can be replaced by a new hash.
      if (check.needs_rehash) {
        page.connection->Execute("update web_member set m_password=? where id=?",
                                 {Variant(HashPassword(password)), *visitor_id});
      }
      break;
    }
  }

  // Still unset when no row verified or when a form value was empty, so these cases share one
  // answer.
  if (!visitor_id) {
    SetPageTitle(kSiteTitle);
    PageBuffer() += "<p>" + ToCharRefs("登录失败，请重新登录。") + "</p>";
    AppendHomeLink();
  } else {
    page.session->Set("memberid", *visitor_id);
    page.session->Set("membername", visitor_name);
    page.response->Redirect(MobileHomeAddress());  // the member's mobile home, which needs its ids
  }
  visitors.Close();
}

}  // namespace velmora::wap
