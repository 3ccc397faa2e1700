<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// Diagnostic page: velmora.test deletes "home/aaa/1.txt" (relative to this page) and writes "why";
// it runs without the control-panel page start and opens no database. "make" creates the file first.
// Administrators only; both actions are POSTs of this page's forms with the session's request token
// (the component itself refuses anything else).
var userName = Session("UserName");
if (userName === undefined || String(userName) === "" || !(Number(Session("UserCode") || 0) >= 6)) {
  Response.Write("<p>只有系统管理员可以使用本页。请先 <a href=\"Login.asp\">登录</a>。(Administrators only.)</p>");
  Response.End();
}
var tokens = Server.CreateObject("velmora.RequestToken");
var tokenField = tokens.Field();
var posted = Request.ServerVariables("REQUEST_METHOD") == "POST" && Request.Form("csrf_token") == tokens.Value();
var fso = Server.CreateObject("Scripting.FileSystemObject");
var file = Server.MapPath("home/aaa/1.txt");
var message = "";
if (posted && Request.Form("make") == "1") {
  if (!fso.FolderExists(Server.MapPath("home"))) fso.CreateFolder(Server.MapPath("home"));
  if (!fso.FolderExists(Server.MapPath("home/aaa"))) fso.CreateFolder(Server.MapPath("home/aaa"));
  var stream = fso.CreateTextFile(file, true);
  stream.Write("test");
  stream.Close();
  message = "已创建 home/aaa/1.txt";
}
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>测试组件 (test)</title>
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
<h1>测试组件 (test)</h1>
<div class="body">
<% if (message !== "") { %><p class="ok"><%= message %></p><% } %>
<% if (Request.Form("run") == "1") {
  var failure = ""; %>
<p>组件输出：<b><% try { Server.CreateObject("velmora.test"); } catch (e) { failure = e.description; } %></b></p>
<% if (failure !== "") { %><p class="bad">组件失败：<%= Server.HTMLEncode(failure) %></p><% } %>
<% } %>
<p>文件 home/aaa/1.txt：<%= fso.FileExists(file) ? "存在" : "不存在" %></p>
<form method="post" action="test.asp" style="display:inline"><%= tokenField %><input type="hidden" name="make" value="1"><input type="submit" value="创建文件"></form>
<form method="post" action="test.asp" style="display:inline"><%= tokenField %><input type="hidden" name="run" value="1"><input type="submit" value="运行组件"></form>
</div>
</div>
</body>
</html>
