<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Data backup page. A GET shows the form; its POST (with the session's request token) answers the
// installation's backup archive as a download: velmora.Admin_backupdata.download() refuses everyone
// but the administrator through the error page.
requirePanelLogin();
var userName = Session("UserName");
var backup = Server.CreateObject("velmora.Admin_backupdata");
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  backup.download();
}
%>
<% pageHead("数据备份"); %>
<p>下载整个安装的备份：数据库的一致快照、网站目录和配置文件，打包为一个 .tar.gz 文件。</p>
<p class="note">备份文件包含数据库和邮件的密码，请妥善保管。只有系统管理员可以下载。
恢复备份的方法见运维手册。</p>
<form method="post" action="Admin_backupdata.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><input type="submit" name="go" value="备份数据"></p>
</form>
<% pageFoot(); %>
