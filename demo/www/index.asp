<%@ LANGUAGE="JScript" %>
<%
// The control panel's home: who is logged in, and the pages of the control panel, one per component.
var userId = Session("UserID");
if (userId === undefined || userId === null || String(userId) === "") Response.Redirect("Login.asp");
var userName = String(Session("UserName"));
var level = Number(Session("UserCode"));
var webSiteId = Session("WebSiteID");

// Every other page at the web root is a control-panel page showing one component.
var fso = Server.CreateObject("Scripting.FileSystemObject");
var own = { "login.asp": 1, "logout.asp": 1, "index.asp": 1, "error.asp": 1, "conn.asp": 1 };
var others = [];
var files = fso.GetFolder(Server.MapPath("/")).Files;
for (var i = 0; i < files.Count; i++) {
  var fileName = files.Item(i).Name;
  var lower = fileName.toLowerCase();
  if (!/\.asp$/.test(lower) || own[lower]) continue;
  others.push(fileName);
}
others.sort(function (a, b) { return a.toLowerCase() < b.toLowerCase() ? -1 : 1; });
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>&#25511;&#21046;&#38754;&#26495; - Velmora</title>
<link rel="stylesheet" href="panel.css">
</head>
<body>
<div class="top"><a href="logout.asp" id="logout">&#36864;&#20986; (log out)</a>&#25511;&#21046;&#38754;&#26495; &middot; Velmora</div>
<div class="main">
<p id="welcome">&#24744;&#22909;, <strong><%= Server.HTMLEncode(userName) %></strong>
(id <%= Server.HTMLEncode(String(userId)) %>, level <%= level %><% if (level >= 6) { %>, administrator<% } %>,
website <%= Server.HTMLEncode(String(webSiteId)) %>)</p>
<!--#include file="inc/site_lock_notice.asp"--><%= SiteLockNotice(userId) %>
<h2>Pages of the control panel</h2>
<ul id="pages">
<% for (var j = 0; j < others.length; j++) { %>
<li><a href="<%= Server.HTMLEncode(others[j]) %>"><%= Server.HTMLEncode(others[j].replace(/\.asp$/i, "")) %></a></li>
<% } %>
</ul>
<h2>Sites</h2>
<ul>
<li><a href="Home/<%= Server.HTMLEncode(userName) %>/index.asp" id="own-site">the website of <%= Server.HTMLEncode(userName) %></a></li>
<li><a href="wap/index.asp?userid=<%= Server.URLEncode(String(userId)) %>&amp;username=<%= Server.URLEncode(userName) %>&amp;siteid=<%= Server.URLEncode(String(webSiteId)) %>" id="own-wap">its mobile site</a></li>
</ul>
</div>
</body>
</html>
