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
// The member list. Ticked boxes post txtaction=lock with the ids in isNotUse (lock) and txtUnlock
// (unlock); velmora.admin_userco does the change when it starts. This page decides who may use it:
// agents see their own members, the administrator sees every account.
requireLevel(2);
var change = Server.CreateObject("velmora.admin_userco");
var conn = openDb();
var admin = Number(Session("UserCode")) >= 6;
var members = admin
    ? conn.Execute("select id, m_name, m_expire, m_lock, m_money from member order by id")
    : conn.Execute("select id, m_name, m_expire, m_lock, m_money from member where m_AgentName=? order by id",
                   [Session("UserID")]);
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>会员列表 (admin_userco)</title>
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
<h1>会员列表 (admin_userco)</h1>
<div class="body">
<form method="post" action="admin_userco.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<input type="hidden" name="txtaction" value="lock">
<table>
<tr><th>id</th><th>会员</th><th>到期</th><th>余额</th><th>状态</th><th>封杀</th><th>解封</th><th></th></tr>
<% while (!members.EOF) { var locked = Number(members("m_lock")) == 1; %>
<tr><td><%= members("id") %></td><td><%= h(members("m_name")) %></td><td><%= h(members("m_expire")) %></td>
<td><%= h(members("m_money")) %></td><td><%= locked ? "已封杀" : "正常" %></td>
<td><% if (!locked) { %><input type="checkbox" name="isNotUse" value="<%= members("id") %>"><% } %></td>
<td><% if (locked) { %><input type="checkbox" name="txtUnlock" value="<%= members("id") %>"><% } %></td>
<td><a href="admin_userinfo1.asp?id=<%= members("id") %>">期限</a>
<% if (admin) { %>· <a href="Admin_userinfo4.asp?id=<%= members("id") %>">设定期限</a><% } %>
· <a href="Admin_userinfo.asp?id=<%= members("id") %>">价格</a>
· <a href="admin_userinfo3.asp?id=<%= members("id") %>">公共文件</a></td></tr>
<% members.MoveNext(); } conn.Close(); %>
</table>
<p>封杀原因（可不填，显示在关闭的网站上）：<input type="text" name="reason" maxlength="200" size="40"></p>
<p><input type="submit" value="执行"></p>
</form>
<p class="note">封杀时会员目录的 conn.asp 换成 Home/close.asp，解封时换回 Home/open.asp。</p>
<p class="note"><a href="Admin_manager.asp">控制面板首页</a> · <a href="chklogin.asp">登录</a> · <a href="chklogin.asp?action=logout">退出</a></p>
</div>
</div>
</body>
</html>
