<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Login of the control panel. The password is checked with host.Password; once it is accepted,
// velmora.chklogin.chklogin(name, conn, onlyone) records the name in the table "online", or, when the
// name is recorded already and "one session only" is ticked, ends the page with a redirect to the
// error page. Only then are the session entries UserID, UserName, UserCode (the member's m_level) and
// WebSiteID set. "?action=logout" removes the name from "online" and ends the session.
var message = "";
var name = Request.Form("name");
if (Request.QueryString("action") == "logout") {
  if (Session("UserName") !== undefined) {
    var out = openDb();
    out.Execute("delete from online where username=?", [Session("UserName")]);
    out.Close();
  }
  Session.Abandon();
  message = "已退出。";
} else if (Request.ServerVariables("REQUEST_METHOD") == "POST" && name !== undefined && name !== "") {
  var conn = openDb();
  var member = conn.Execute("select id, m_name, m_password, m_level from member where m_name=?", [name]);
  var pw = Server.CreateObject("host.Password");
  if (member.EOF || !pw.Verify(member("m_password"), Request.Form("password") || "")) {
    message = "用户名或密码错误。";
  } else {
    var login = Server.CreateObject("velmora.chklogin");
    login.chklogin(String(member("m_name")), conn, Request.Form("onlyone") == "1");  // stops the page on refusal
    var site = conn.Execute("select id from website where m_id=?", [member("id")]);
    Session("UserID", member("id"));
    Session("UserName", String(member("m_name")));
    Session("UserCode", member("m_level"));
    Session("WebSiteID", site.EOF ? "" : String(site("id")));
    Response.Redirect("Admin_manager.asp");
  }
  conn.Close();
}
%>
<% pageHead("登录"); %>
<% if (message != "") { %><p class="ok" role="status" id="message"><%= message %></p><% } %>
<% if (Session("UserName") !== undefined) { %><p>当前用户：<b><%= h(Session("UserName")) %></b></p><% } %>
<form method="post" action="chklogin.asp">
<p class="field"><label for="name">用户名</label><input type="text" name="name" id="name" size="16" value="<%= h(name) %>" autocomplete="username"></p>
<p class="field"><label for="password">密码</label><input type="password" name="password" id="password" size="16" autocomplete="current-password"></p>
<p><label><input type="checkbox" name="onlyone" value="1" checked> 只允许一个会话</label></p>
<p><input type="submit" value="登录"></p>
</form>
<p class="hint">同一用户名已登录时，勾选“只允许一个会话”的再次登录会被拒绝；退出后登录纪录被清除。</p>
<% pageFoot(); %>
