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
// The set of common files a member's site is built with: velmora.admin_userinfo3.admin_access(id)
// sets the member's shuju from the posted field mr (1: Templet_common, 2: Templet_common2).
requireLevel(2);
var id = Request.QueryString("id") || "0";
var access = Server.CreateObject("velmora.admin_userinfo3");
if (Request.ServerVariables("REQUEST_METHOD") == "POST") access.admin_access(id);
var conn = openDb();
var member = conn.Execute("select m_name, shuju from member where id=?", [id]);
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>公共文件 (admin_userinfo3)</title>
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
<h1>公共文件 (admin_userinfo3)</h1>
<div class="body">
<% if (member.EOF) { %><p class="bad">没有这个会员。</p><% } else { var set = Number(member("shuju")); %>
<form method="post" action="admin_userinfo3.asp?id=<%= h(id) %>"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p>会员 <b><%= h(member("m_name")) %></b> 的公共文件：</p>
<p><label><input type="radio" name="mr" value="1"<%= set == 1 ? " checked" : "" %>> 1 (Templet_common)</label>
<label><input type="radio" name="mr" value="2"<%= set == 2 ? " checked" : "" %>> 2 (Templet_common2)</label></p>
<p><input type="submit" value="保存"></p>
</form>
<p class="note">重新生成网站时使用所选的公共文件。</p>
<% } conn.Close(); %>
<p class="note"><a href="Admin_manager.asp">控制面板首页</a> · <a href="chklogin.asp">登录</a> · <a href="chklogin.asp?action=logout">退出</a></p>
</div>
</div>
</body>
</html>
