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
// System settings. After the form is saved (here: the site title kept in application state),
// velmora.Admin_system1 sends the browser back to this page with "?msg=" and the success message.
requireLevel(6);
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  Application("site_title", Request.Form("title") || "");
  Server.CreateObject("velmora.Admin_system1");   // redirects to ?msg=...
}
var msg = Request.QueryString("msg");
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>系统配置 (Admin_system1)</title>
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
<h1>系统配置 (Admin_system1)</h1>
<div class="body">
<% if (msg !== undefined) { %><p class="ok"><%= h(msg) %></p><% } %>
<form method="post" action="Admin_system1.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p>网站标题：<input type="text" name="title" size="30" value="<%= h(Application("site_title")) %>"></p>
<p><input type="submit" value="保存配置"></p>
</form>
<p class="note"><a href="Admin_manager.asp">控制面板首页</a> · <a href="chklogin.asp">登录</a> · <a href="chklogin.asp?action=logout">退出</a></p>
</div>
</div>
</body>
</html>
