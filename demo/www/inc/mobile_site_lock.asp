<%@ LANGUAGE="JScript" %>
<!--#include virtual="/conn.asp"-->
<%
// A locked member's mobile site is closed as its web site is. The mobile pages written as scripts
// (login.asp, newly.asp) start with this include; the pages of the wap library make the same check
// in their page start on their own connection. For the member named by "userid", when it is locked
// (m_lock, which the lock of the member's site sets together with its conn.asp), the page answers a
// short closed card in the markup the telephone asked for, with 503 and Retry-After, the reason
// given at locking and the installation's contact (Application "contact"), and ends; otherwise the
// page goes on.
// Nothing of this file stays in the page's answer (the mobile document must start with its XML
// declaration), so it ends without a line break.
(function () {
  var id = Request("userid") === undefined ? "" : String(Request("userid"));
  if (!/^[0-9]{1,9}$/.test(id)) { Response.Clear(); return; }  // the page itself refuses such an id
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open("driver={SQL Server};server=" + strSQLServer + ";UID=" + strSQLUser + ";PWD=" + strSQLPassword +
            ";database=" + strSQLDataBase);
  var rs = conn.Execute("select m_lock, m_lock_reason from member where id=?", [Number(id)]);
  var locked = !rs.EOF && Number(rs("m_lock")) != 0;
  var reason = locked && rs("m_lock_reason") !== null ? String(rs("m_lock_reason")) : "";
  rs.Close();
  conn.Close();
  Response.Clear();
  if (!locked) return;
  var accept = String(Request.ServerVariables("HTTP_ACCEPT") || "").toLowerCase();
  var wml = accept.indexOf("wml") >= 0 && accept.indexOf("html") < 0;
  // Every character as a hexadecimal reference, as the wap library writes database texts.
  function refs(text) {
    var out = "";
    for (var i = 0; i < text.length; ++i) {
      var code = text.charCodeAt(i);
      if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.length) {
        code = 0x10000 + ((code - 0xD800) << 10) + (text.charCodeAt(++i) - 0xDC00);
      }
      if ((code < 0x20 && code != 9 && code != 10 && code != 13) || code == 0xFFFE || code == 0xFFFF) continue;
      out += "&#x" + code.toString(16).toUpperCase() + ";";
    }
    return out;
  }
  var contact = Application("contact") === undefined || Application("contact") === null ? "" : String(Application("contact"));
  var details = (reason != "" ? "<p id=\"closed-reason\">&#21407;&#22240;&#65306;" + refs(reason) + "</p>" : "") +
                (contact != "" ? "<p id=\"closed-contact\">&#32852;&#31995;&#26041;&#24335;&#65306;" + refs(contact) + "</p>" : "");
  Response.Status = "503 Service Unavailable";
  Response.AddHeader("Retry-After", "3600");
  Response.CharSet = "utf-8";
  // The no-cache headers of the wap library's pages: expired a day ago, Pragma, and both
  // Cache-Control directives in the one header.
  Response.Expires = -1440;
  Response.AddHeader("pragma", "no-cache");
  Response.CacheControl = "no-cache, private";
  if (wml) {
    Response.ContentType = "text/vnd.wap.wml";
    Response.Write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" +
                   "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n" +
                   "<wml><card id=\"closed\" title=\"&#32593;&#31449;&#24050;&#20851;&#38381;\"><p id=\"site-closed\">&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;&#65292;&#35831;&#19982;&#32593;&#31449;&#31649;&#29702;&#21592;&#32852;&#31995;&#12290;</p>" + details + "</card></wml>\r\n");
  } else {
    Response.Write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" +
                   "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" \"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\r\n" +
                   "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>&#32593;&#31449;&#24050;&#20851;&#38381;</title></head>" +
                   "<body><p id=\"site-closed\">&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;&#65292;&#35831;&#19982;&#32593;&#31449;&#31649;&#29702;&#21592;&#32852;&#31995;&#12290;</p>" + details + "</body></html>\r\n");
  }
  Response.End();
})();
%>