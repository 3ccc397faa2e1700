<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// Online editor save page: velmora.Admin_Editor, created first, refuses a posted text (field
// "content") that carries server script (<% %>, #include, <script runat="server">) by sending the
// member to the error page.
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
Server.CreateObject("velmora.Admin_Editor");
var content = Request.Form("content");
var posted = Request.ServerVariables("REQUEST_METHOD") == "POST";
if (content === undefined) content = "<p>欢迎光临本站！</p>";
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>在线编辑 (Admin_Editor)</title>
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
<h1>在线编辑 (Admin_Editor)</h1>
<div class="body">
<% if (posted) { %><p class="ok">检查通过：页面内容可以保存（<%= content.length %> 个字符）。</p><% } %>
<form method="post" action="Admin_Editor.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><textarea name="content" rows="10"><%= Server.HTMLEncode(content) %></textarea></p>
<p><input type="submit" value="保存"></p>
</form>
<p class="note">含有服务器脚本（&lt;% %&gt;、#include、&lt;script runat="server"&gt;）的内容会被拒绝。</p>
</div>
</div>
</body>
</html>
