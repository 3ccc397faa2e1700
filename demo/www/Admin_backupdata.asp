<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// Data backup page: velmora.Admin_backupdata.backupdata() writes the success message.
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
var backup = Server.CreateObject("velmora.Admin_backupdata");
var posted = Request.ServerVariables("REQUEST_METHOD") == "POST";
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>数据备份 (Admin_backupdata)</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 560px; margin: 40px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .body { padding: 14px; line-height: 1.8; }
.note { color: #666; }
.ok { color: #070; font-weight: bold; }
.bad { color: #c00; font-weight: bold; }
textarea { width: 100%; }
</style>
</head>
<body>
<div class="box">
<h1>数据备份 (Admin_backupdata)</h1>
<div class="body">
<% if (posted) { %><p><% backup.backupdata(); %></p><% } %>
<form method="post" action="Admin_backupdata.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><input type="submit" name="go" value="备份数据"></p>
</form>
</div>
</div>
</body>
</html>
