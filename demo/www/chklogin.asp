<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<%
function openDb() {
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open("driver={SQL Server};server=" + strSQLServer + ";UID=" + strSQLUser + ";PWD=" + strSQLPassword +
            ";database=" + strSQLDataBase);
  return conn;
}
function h(v) { return Server.HTMLEncode(v === null || v === undefined ? "" : String(v)); }
function requireLevel(n) {
  if (Session("UserID") === undefined || Number(Session("UserCode") || 0) < n) {
    Response.Write(Session("UserID") === undefined
                   ? "<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>"
                   : "<p>您的账号无权使用本页。<a href=\"index.asp\">返回控制面板首页</a>。(Your account may not use this page.)</p>");
    Response.End();
  }
}
%>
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
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>登录 (chklogin)</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 640px; margin: 40px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .body { padding: 14px; line-height: 1.8; }
table { border-collapse: collapse; width: 100%; }
td, th { border: 1px solid #c8d6e8; padding: 2px 6px; text-align: left; }
.note { color: #666; }
.ok { color: #070; font-weight: bold; }
.bad { color: #c00; font-weight: bold; }
</style>
</head>
<body>
<div class="box">
<h1>登录 (chklogin)</h1>
<div class="body">
<% if (message != "") { %><p class="ok"><%= message %></p><% } %>
<% if (Session("UserName") !== undefined) { %><p>当前用户：<b><%= h(Session("UserName")) %></b></p><% } %>
<form method="post" action="chklogin.asp">
<p>用户名：<input type="text" name="name" size="16" value="<%= h(name) %>"></p>
<p>密　码：<input type="password" name="password" size="16"></p>
<p><label><input type="checkbox" name="onlyone" value="1" checked> 只允许一个会话 (one session only)</label></p>
<p><input type="submit" value="登录"></p>
</form>
<p class="note">演示账号：admin/admin123（系统管理员），agent1/agent123（代理），anna/anna123（会员）。
同一用户名已登录时，勾选“只允许一个会话”的再次登录会被拒绝；退出后登录纪录被清除。</p>
<p class="note"><a href="Admin_manager.asp">控制面板首页</a> · <a href="chklogin.asp">登录</a> · <a href="chklogin.asp?action=logout">退出</a></p>
</div>
</div>
</body>
</html>
