<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include file="conn.asp"-->
<!--#include file="const.asp"-->
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>网站地图 - ⑨title⑨</title>
<link rel="stylesheet" href="style.css">
</head>
<body>
<div class="main">
<h1>网站地图</h1>
<ul>
<% if (typeof arrMenu != "undefined") { for (var i = 1; i < arrMenu.length; i++) { %>
<li><a href="<%= Server.HTMLEncode(String(arrMenu_href[i])) %>"><%= Server.HTMLEncode(String(arrMenu[i])) %></a></li>
<% } } %>
</ul>
<p><a href="<%= typeof HomePage != "undefined" ? Server.HTMLEncode(HomePage) : "index.asp" %>">首页</a></p>
</div>
<div class="foot">⑨footnote⑨ (增强版)</div>
</body>
</html>
