<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include file="conn.asp"-->
<!--#include file="const.asp"-->
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="description" content="⑨description⑨">
<meta name="keywords" content="⑨keywords⑨">
<title>⑨thispage⑨ - ⑨title⑨</title>
<link rel="stylesheet" href="style.css">
<script src="common/init.js"></script>
</head>
<body>
<header class="top">
<span class="logo">⑨logo⑨</span><span class="company">⑨company⑨</span>
<nav class="languages" id="languages" aria-label="语言版本"></nav>
</header>
<nav class="menu" id="menu" aria-label="栏目">
<a href="index.asp">首页</a>
<% if (typeof arrMenu != "undefined") { for (var i = 1; i < arrMenu.length; i++) { %><a href="<%= Server.HTMLEncode(String(arrMenu_href[i])) %>"><%= Server.HTMLEncode(String(arrMenu[i])) %></a>
<% } } %></nav>
<div class="banner">⑨banner⑨</div>
<main class="main">
<h1>⑨thispage⑨</h1>
<!-- menu item ⑨menuid⑨ -->
<div class="content">⑨content⑨</div>
<p class="items-link"><a href="pages/index.htm">全部页面</a></p>
</main>
<footer class="foot">⑨footnote⑨ ⑨ICP⑨</footer>
<script>drawLanguages();</script>
</body>
</html>
