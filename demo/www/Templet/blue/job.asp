<!--#include file="conn.asp"-->
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<meta name="description" content="⑨description⑨">
<meta name="keywords" content="⑨keywords⑨">
<title>⑨thispage⑨ - ⑨title⑨</title>
<link rel="stylesheet" href="style.css">
<script src="common/init.js"></script>
</head>
<body>
<div class="top"><span class="logo">⑨logo⑨</span><span class="company">⑨company⑨</span></div>
<div class="banner">⑨banner⑨</div>
<div class="menu"><script>drawMenu();</script></div>
<div class="main">
<h1>⑨thispage⑨</h1>
<!-- menu item ⑨menuid⑨ -->
<div class="content">⑨content⑨</div>
<p class="items-link"><a href="jobs/index.htm">全部职位</a></p>
</div>
<div class="foot">⑨footnote⑨ ⑨ICP⑨</div>
</body>
</html>
