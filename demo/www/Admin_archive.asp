<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Deleted members' archives (table member_archive; the files under the data folder's archive/, kept
// archive_days) and their restore: a POST with action=restore and the member's name puts back its
// newest archive that was not restored yet (velmora.DailyRun RestoreMember, as
// "velmora-server --restore-member NAME" does). Only the system administrator.
// Members' backups while they stay (velmora.DailyRun BackupMemberNow, as
// "velmora-server --backup-member" writes them, into the backup folder): a POST with action=backup
// and the member's name writes one now (audited); the list links each for download (?download=).
requirePanelLogin();
if (panelLevel() < 6) {
  pageHead("已删除会员的存档");
  showMessage("您的账号无权使用本页。", false);
  pageFoot();
  Response.End();
}
var run = Server.CreateObject("velmora.DailyRun");
if (queryText("download") !== "") {
  var missing = run.SendMemberBackup(queryText("download"));
  if (missing === "") Response.End();
}
var message = "", restored = false;
if (posted() && formText("action") == "restore") {
  message = run.RestoreMember(formText("name"));
  restored = message === "";
  if (restored) message = "已恢复会员 " + h(formText("name")) + "。";
  else message = h(message);
} else if (posted() && formText("action") == "backup") {
  message = run.BackupMemberNow(formText("name"));
  restored = message === "";
  if (restored) message = "已备份会员 " + h(formText("name")) + "。";
  else message = h(message);
} else if (queryText("download") !== "") {
  message = h(missing);
}
var conn = panelDb();
var archives = conn.Execute("select id, ma_name, ma_member, ma_time, ma_restored from member_archive order by id desc");
pageHead("已删除会员的存档");
showMessage(message, restored);
%>
<table id="archives" tabindex="0" aria-label="会员存档">
<tr><th>会员</th><th>id</th><th>删除时间</th><th>状态</th><th></th></tr>
<% while (!archives.EOF) { var done = Number(archives("ma_restored")) != 0; %>
<tr class="archive" data-name="<%= h(archives("ma_name")) %>"><td><%= h(archives("ma_name")) %></td><td><%= h(archives("ma_member")) %></td>
<td><%= h(archives("ma_time")) %></td><td><%= done ? "已恢复" : "已删除" %></td>
<td><% if (!done) { %><form class="inline" method="post" action="Admin_archive.asp"><%= tokenField() %><input type="hidden" name="action" value="restore"><input type="hidden" name="name" value="<%= h(archives("ma_name")) %>"><input type="submit" class="restore" value="恢复"></form><% } %></td></tr>
<% archives.MoveNext(); } conn.Close(); %>
</table>
<h2>会员备份</h2>
<p class="note">会员仍在使用时的备份：网站目录、语言版本和账号数据，保存在备份目录中。</p>
<form method="post" action="Admin_archive.asp" id="backup-member"><%= tokenField() %><input type="hidden" name="action" value="backup">
<p><label for="member-name">会员名</label><input type="text" name="name" id="member-name" size="16"> <input type="submit" value="立即备份"></p>
</form>
<table id="member-backups" tabindex="0" aria-label="会员备份">
<tr><th>会员</th><th>文件</th><th>大小（字节）</th><th>时间（UTC）</th></tr>
<% var backups = String(run.MemberBackups()).split("\n");
   for (var bi = 0; bi < backups.length; bi++) { if (backups[bi] === "") continue; var b = backups[bi].split("\t"); %>
<tr class="member-backup"><td><%= h(b[3]) %></td><td><a href="Admin_archive.asp?download=<%= u(b[0]) %>"><%= h(b[0]) %></a></td>
<td><%= h(b[1]) %></td><td><%= h(b[2]) %></td></tr>
<% } %>
</table>
<% pageFoot(); %>
