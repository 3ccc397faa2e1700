// MemberViewComponent: base of the term components (admin_userinfo1, Admin_userinfo4), which leave
// the member's row of the view `v_member_agent` open in CurrentPage().recordset after their work so
// that the page shows the member's details and its agent's.
//
// A page script reaches that recordset through the component's property "Recordset" (also callable as
// a method without arguments); it stays readable until the page ends:
//
//   var info = Server.CreateObject("velmora.admin_userinfo1");
//   info.userinfo1(id);
//   var rs = info.Recordset;
//   if (!rs.EOF) Response.Write(rs("m_name") + " " + rs("m_expire"));
//
// When the component refused the change (ShowError), the recordset stays closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/page_component.h"

namespace velmora {

class MemberViewComponent : public PageComponent {
 public:
  Variant GetProperty(std::string_view name) override;

 protected:
  explicit MemberViewComponent(std::string class_name);

  // Opens, keyset and read-only, the rows of `v_member_agent` whose id is `member_id` into
  // CurrentPage().recordset (a fresh recordset) and leaves it open.
  void OpenMemberView(int32_t member_id);

 private:
  Variant PageRecordset();
};

}  // namespace velmora
