<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// Data backup page. A GET shows the form; its POST (with the session's request token) answers the
// installation's backup archive as a download: velmora.Admin_backupdata.download() refuses everyone
// but the administrator through the error page.
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
var backup = Server.CreateObject("velmora.Admin_backupdata");
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  backup.download();
}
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
</style>
</head>
<body>
<div class="box">
<h1>数据备份 (Admin_backupdata)</h1>
<div class="body">
<p>下载整个安装的备份：数据库的一致快照、网站目录和配置文件，打包为一个 .tar.gz 文件。</p>
<p class="note">备份文件包含数据库和邮件的密码，请妥善保管。只有系统管理员可以下载。
恢复：<code>velmora-server --restore 目录 备份文件</code>。</p>
<form method="post" action="Admin_backupdata.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><input type="submit" name="go" value="备份数据"></p>
</form>
</div>
</div>
</body>
</html>
