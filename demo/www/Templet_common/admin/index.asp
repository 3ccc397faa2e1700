<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>网站管理 (标准版)</title>
<style>
body { font: 12px sans-serif; }
#foldheader { font-weight: bold; margin-top: 6px; }
ul { list-style: none; padding-left: 10px; }
</style>
</head>
<body>
<h3>栏目管理</h3>
<p><a href="/Admin_column.asp" target="_top">&#22686;&#21024;&#12289;&#25490;&#24207;&#12289;&#21551;&#29992;&#26639;&#30446; (Admin_column)</a></p>
<ul>
<!--#include file="folder.asp"-->
</ul>
</body>
</html>
