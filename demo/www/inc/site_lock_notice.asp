<%@ LANGUAGE="JScript" %>
<!--#include virtual="/conn.asp"-->
<%
// For the control panel's home: a locked member may still log in (to pay and renew) and is told
// here that its site is closed and why: its term ended, or the administrator locked it.
function SiteLockNotice(memberId) {
  if (memberId === undefined || memberId === null || String(memberId) === "") return "";
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open("driver={SQL Server};server=" + strSQLServer + ";UID=" + strSQLUser + ";PWD=" + strSQLPassword +
            ";database=" + strSQLDataBase);
  var rs = conn.Execute("select m_lock, case when m_expire<getdate() then 1 else 0 end as ended from member where id=?",
                        [Number(memberId)]);
  var notice = "";
  if (!rs.EOF && Number(rs("m_lock")) != 0) {
    notice = Number(rs("ended")) != 0
        ? "<p id=\"site-locked\" style=\"color:#c00;font-weight:bold\">&#24744;&#30340;&#32593;&#31449;&#24050;&#21040;&#26399;&#65292;&#24050;&#34987;&#23553;&#38381;&#65292;&#35775;&#23458;&#30475;&#21040;&#30340;&#26159;&#32593;&#31449;&#20851;&#38381;&#39029;&#38754;&#12290;&#35831;&#20805;&#20540;&#32493;&#36153;&#65292;&#28982;&#21518;&#35831;&#31649;&#29702;&#21592;&#35299;&#23553;&#12290; (The term of your site has ended and the site is closed. Please pay and renew, then ask the administrator to unlock it.)</p>"
        : "<p id=\"site-locked\" style=\"color:#c00;font-weight:bold\">&#24744;&#30340;&#32593;&#31449;&#24050;&#34987;&#31649;&#29702;&#21592;&#23553;&#38381;&#65292;&#35775;&#23458;&#30475;&#21040;&#30340;&#26159;&#32593;&#31449;&#20851;&#38381;&#39029;&#38754;&#12290;&#35831;&#19982;&#31649;&#29702;&#21592;&#32852;&#31995;&#12290; (Your site was closed by the administrator. Please contact the administrator.)</p>";
  }
  rs.Close();
  conn.Close();
  return notice;
}
%>
