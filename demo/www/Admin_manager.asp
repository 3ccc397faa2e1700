<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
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
// The administrator's home page. velmora.Admin_manager writes the reminder box (trial members and
// expired members not locked, with the link to the "close" sweep) when it starts, for sessions of
// UserCode 6 only; other accounts see just the menu.
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>控制面板首页 (Admin_manager)</title>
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
<h1>控制面板首页 (Admin_manager)</h1>
<div class="body">
<% var notices = Server.CreateObject("velmora.Admin_manager"); %>
<p>当前用户：<b><%= h(Session("UserName")) %></b>（级别 <%= h(Session("UserCode")) %>）</p>
<%= panelMenu() %>
<ul>
<li><a href="admin_userco.asp">会员列表：封杀 / 解封 (admin_userco)</a></li>
<li><a href="Admin_userclose.asp">过期会员处理 (Admin_userclose)</a></li>
<li><a href="Admin_bankadd.asp">账单：入账 / 退款 / 扣款 (Admin_bankadd)</a></li>
<li><a href="Admin_system1.asp">系统配置 (Admin_system1)</a></li>
</ul>
<p class="note"><a href="Admin_manager.asp">控制面板首页</a> · <a href="chklogin.asp">登录</a> · <a href="chklogin.asp?action=logout">退出</a></p>
</div>
</div>
</body>
</html>
