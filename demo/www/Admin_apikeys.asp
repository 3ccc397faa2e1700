<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
function h(v) { return Server.HTMLEncode(v === null || v === undefined ? "" : String(v)); }
if (Session("UserID") === undefined || Number(Session("UserCode") || 0) < 2) {
  Response.Write("<p>您的账号无权使用本页。<a href=\"index.asp\">返回控制面板首页</a>。(Your account may not use this page.)</p>");
  Response.End();
}
// API keys of the logged-in administrator or agent (velmora.ApiKeys): a new key is shown once, here.
var keys = Server.CreateObject("velmora.ApiKeys");
var shown = "", problem = "";
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  if (Request.Form("revoke") != "") keys.Revoke(Number(Request.Form("revoke")));
  else { shown = keys.Create(); problem = keys.Problem; }
}
var rs = keys.List();
%>
<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312"><title>API keys</title>
<link rel="stylesheet" href="panel.css"></head><body>
<h2>API 密钥 (API keys)</h2>
<% if (shown != "") { %><p>新密钥（只显示这一次）：<code><%= h(shown) %></code></p><% } %>
<% if (problem != "") { %><p class="error"><%= h(problem) %></p><% } %>
<form method="post" action="Admin_apikeys.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
名称 <input name="name" maxlength="50"> 地址 (IP, optional) <input name="addresses"> 到期 (YYYY-MM-DD, optional) <input name="expires">
<input type="submit" value="Create"></form>
<table border="1"><tr><th>id</th><th>name</th><th>addresses</th><th>expires</th><th>last used</th><th>revoked</th><th></th></tr>
<% while (!rs.EOF) { %>
<tr><td><%= h(rs("id")) %></td><td><%= h(rs("ak_name")) %></td><td><%= h(rs("ak_addresses")) %></td><td><%= h(rs("ak_expires")) %></td>
<td><%= h(rs("ak_last_used")) %></td><td><%= h(rs("ak_revoked")) %></td>
<td><% if (rs("ak_revoked") === null) { %><form method="post" action="Admin_apikeys.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %><input type="hidden" name="revoke" value="<%= h(rs("id")) %>"><input type="submit" value="Revoke"></form><% } %></td></tr>
<% rs.MoveNext(); } %>
</table></body></html>
