<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// System settings. After the form is saved (here: the site title kept in application state),
// velmora.Admin_system1 sends the browser back to this page with "?msg=" and the success message.
// The second form sets the business's days (velmora.BusinessDays): reminder stages, grace,
// retention and archive days, stored in the database; an empty field falls back to velmora.conf.
requireLevel(6);
var days = Server.CreateObject("velmora.BusinessDays");
var daysProblem = "";
if (Request.ServerVariables("REQUEST_METHOD") == "POST" && formText("form") == "days") {
  daysProblem = days.Save();
  if (daysProblem === "") Response.Redirect("Admin_system1.asp?msg=" + Server.URLEncode("期限天数已保存。"));
} else if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  Application("site_title", Request.Form("title") || "");
  Server.CreateObject("velmora.Admin_system1");   // redirects to ?msg=...
}
var msg = Request.QueryString("msg");
var dayFields = [
  ["reminder_days", "到期提醒（到期前天数）", "例如 30, 7, 1：到期前 30 天、7 天、1 天各发一封提醒邮件"],
  ["grace_days", "宽限天数", "到期后再过这么多天才封闭网站（0：到期即封闭）"],
  ["retention_days", "封闭后保留天数", "封闭超过这么多天的会员被删除（删除前先存档）"],
  ["archive_days", "存档保存天数", "删除的会员的存档保存这么多天"]
];
%>
<% pageHead("系统配置"); %>
<% if (msg !== undefined) { %><p class="ok"><%= h(msg) %></p><% } %>
<% if (daysProblem !== "") showMessage(h(daysProblem), false); %>
<form method="post" action="Admin_system1.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><label for="title">网站标题</label><input type="text" name="title" id="title" size="30" value="<%= h(Application("site_title")) %>"></p>
<p><input type="submit" value="保存配置"></p>
</form>
<form method="post" action="Admin_system1.asp" id="business-days"><%= tokenField() %>
<input type="hidden" name="form" value="days">
<fieldset><legend>会员期限天数</legend>
<p class="hint">每天的自动处理按这些天数提醒、封闭和删除到期会员。留空的项使用配置文件 velmora.conf 中的值。</p>
<% for (var i = 0; i < dayFields.length; i++) {
     var name = dayFields[i][0];
     var stored = days.IsStored(name);
     var shown = daysProblem !== "" ? formText(name) : (stored ? days.Value(name) : ""); %>
<p><label for="<%= name %>"><%= dayFields[i][1] %></label><input type="text" name="<%= name %>" id="<%= name %>" size="12" value="<%= h(shown) %>">
<span class="hint"><%= dayFields[i][2] %>。当前生效：<span id="<%= name %>-effective"><%= h(days.Value(name)) %></span><%= stored ? "（本页设置）" : "（来自 velmora.conf）" %></span></p>
<% } %>
<p><input type="submit" value="保存期限天数"></p>
</fieldset>
</form>
<% pageFoot(); %>
