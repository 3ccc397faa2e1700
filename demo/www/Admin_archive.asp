<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Deleted members' archives (table member_archive; the files under the data folder's archive/, kept
// archive_days) and their restore: a POST with action=restore and the member's name puts back its
// newest archive that was not restored yet (velmora.DailyRun RestoreMember, as
// "velmora-server --restore-member NAME" does). Only the system administrator.
requirePanelLogin();
if (panelLevel() < 6) {
  pageHead("已删除会员的存档");
  showMessage("您的账号无权使用本页。", false);
  pageFoot();
  Response.End();
}
var message = "", restored = false;
if (posted() && formText("action") == "restore") {
  message = Server.CreateObject("velmora.DailyRun").RestoreMember(formText("name"));
  restored = message === "";
  if (restored) message = "已恢复会员 " + h(formText("name")) + "。";
  else message = h(message);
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
<% pageFoot(); %>
