/*
 * Builds the VBScript source of a member's constants: fixed constants, then one assignment per
 * accepted attribute row, then four parallel arrays for the enabled menu items. Text values pass
 * through Quoted, and the parts of variable names must pass IsPlainWord. The text grows in memory
 * and is returned only after both queries have succeeded.
 */
#include "generator/constants_writer.h"

#include <cctype>

#include "generator/generator_text.h"
#include "platform/database/recordset.h"

namespace velmora::generator {
namespace {

// Tests ASCII ranges by hand, so the bytes of a Chinese name fail under any locale. Refusing empty
// text also lets the caller read type[0].
bool IsPlainWord(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string Quoted(std::string_view value) { return "\"" + VbsStringText(value) + "\""; }

}  // namespace

std::string BuildConstText(Connection& connection, const SiteConstants& c) {
  std::string address = "http://" + c.server_name;
  if (!c.server_port.empty() && c.server_port != "80") address += ":" + c.server_port;

  std::string text = "<%\r\n";
  text += "'用户网站常量表\r\n";
  text += "Const WebUserID=0\r\n";
  text += "Const WebUserName=" + Quoted(c.member_name) + "\r\n";
  text += "Const WebSiteID=0\r\n";
  text += "Const HomePage=" + Quoted(c.home_page) + "\r\n";
  text += "Const HomeId=" + Quoted(c.home_id) + "\r\n";
  text += "Const WebServer=" + Quoted(address) + "\r\n";
  text += "'-----------------网站属性------------------------\r\n";

  Recordset attribs;
  attribs.Open("select k_type, k_name, k_value from attrib where m_id=? order by id", connection,
               CursorType::kKeyset, LockType::kReadOnly, {c.member_id});
  for (int64_t i = 0, n = attribs.RecordCount(); i < n; ++i, attribs.MoveNext()) {
    std::string type = attribs.Field("k_type").TextOrEmpty();
    std::string name = attribs.Field("k_name").TextOrEmpty();
    // The line's variable name must be a name of the script: a plain word that begins with a letter.
    if (!IsPlainWord(type) || !IsPlainWord(name) || !std::isalpha(static_cast<unsigned char>(type[0]))) continue;
    // Type "Type", name "counter" and value "3" give Type_counter="3". The name may begin with a
    // digit, since it stands after the type and "_".
    text += type + "_" + name + "=" + Quoted(attribs.Field("k_value").TextOrEmpty()) + "\r\n";
  }
  attribs.Close();

  text += "'-----------------可编辑菜单数组------------------------\r\n";
  text += "Dim arrMenu()\r\nDim arrMenu_id()\r\nDim arrMenu_code()\r\nDim arrMenu_href()\r\n";

  Recordset menu;
  menu.Open("select * from v_menu where m_id=? and mn_enable<>0 order by id", connection, CursorType::kKeyset,
            LockType::kReadOnly, {c.member_id});
  // In VBScript this number is the highest index, not the size: with 3 items the arrays run from 0
  // to 3, the loop fills 1 to 3 and element 0 stays empty. With no items the arrays still exist,
  // with element 0 alone.
  std::string n = std::to_string(menu.RecordCount());
  text += "ReDim arrMenu(" + n + ")\r\nReDim arrMenu_id(" + n + ")\r\nReDim arrMenu_code(" + n +
          ")\r\nReDim arrMenu_href(" + n + ")\r\n";
  for (int64_t k = 1, count = menu.RecordCount(); k <= count; ++k, menu.MoveNext()) {
    std::string pos = std::to_string(k);
    text += " arrMenu(" + pos + ")=" + Quoted(TrimmedText(menu.Field("mn_name"))) + "\r\n";
    text += " arrMenu_id(" + pos + ")=" + Quoted(TrimmedText(menu.Field("id"))) + "\r\n";
    text += " arrMenu_code(" + pos + ")=" + Quoted(TrimmedText(menu.Field("l_code"))) + "\r\n";
    text += " arrMenu_href(" + pos + ")=" + Quoted(TrimmedText(menu.Field("mn_href"))) + "\r\n";
  }
  menu.Close();
  text += "%>\r\n";
  return text;
}

}  // namespace velmora::generator
