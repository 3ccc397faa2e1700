<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Log in as a member and back (velmora.ActAsMember): a POST with action=begin and the member's id
// opens the member's panel home as that member; action=end brings the operator's own session back.
requirePanelLogin();
var message = "";
if (posted()) {
  var act = Server.CreateObject("velmora.ActAsMember");
  message = formText("action") == "end" ? act.End() : act.Begin(formText("id"));
  if (message === "") Response.Redirect(formText("action") == "end" ? "Admin_User.asp" : "index.asp");
}
pageHead("以会员身份登录");
showMessage(h(message), false);
%>
<p><a href="Admin_User.asp">会员列表</a></p>
<% pageFoot(); %>
