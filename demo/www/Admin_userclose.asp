<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The sweep over expired members. Creating velmora.Admin_userclose does all the work when the query
// string carries cz ("close", "kill", "killbf"): it checks that the request comes from a page of this
// server and that the session is a system administrator's, then ends the page with its message on the
// error page. The sweeps are POSTs carrying the session's request token; each asks first: a sweep
// chosen on this page, or reached by the reminder's link, shows what it will do and runs only when
// that confirmation is posted. A sweep that ran comes back here with done=cz and its report in the
// session (its message, the names of the members it locked or deleted, each with the language
// editions that went with it), shown once.
requireLevel(6);
var sweeps = {
  close: ["封闭全部过期会员", "封闭所有使用期限已到、尚未封闭的会员的网站。会员仍可登录充值续期。"],
  kill: ["删除已封闭的过期会员", "删除所有已封闭并已过期的会员，连同它们的语言版本、网站文件和栏目；删除前每个会员先存档，可在“会员存档”页恢复。"],
  killbf: ["删除过期 30 天以上的已封闭会员", "删除所有已封闭、过期超过 30 天的会员，连同它们的语言版本、网站文件和栏目；删除前每个会员先存档，可在“会员存档”页恢复。"]
};
var cz = queryText("cz");
if (cz !== "" && posted() && confirmed()) Server.CreateObject("velmora.Admin_userclose");
var sweptMessage = Session("SweepMessage");
var swept = null;
if (sweeps[queryText("done")] !== undefined && sweptMessage !== undefined && sweptMessage !== null) {
  var lines = String(Session("SweptMembers") || "");
  swept = lines === "" ? [] : lines.split("\n");
  Session.Remove("SweepMessage");
  Session.Remove("SweptMembers");
}
pageHead("过期会员处理");
if (swept !== null) {
  showMessage(h(sweptMessage), true);
%>
<section id="sweep-report" aria-labelledby="sweep-report-title">
<h2 id="sweep-report-title"><%= h(sweeps[queryText("done")][0]) %>：共 <span id="swept-count"><%= swept.length %></span> 个会员</h2>
<% if (swept.length > 0) { %>
<ul id="swept">
<% for (var i = 0; i < swept.length; i++) {
     var names = swept[i].split("\t"); %><li><%= h(names[0]) %><% if (names.length > 1) { %>（含语言版本 <%= h(names.slice(1).join("、")) %>）<% } %></li>
<% } %>
</ul>
<% } %>
<p><a href="Admin_userclose.asp">返回过期会员处理</a></p>
</section>
<%
} else if (sweeps[cz] !== undefined) {
  confirmStep("<strong>" + sweeps[cz][0] + "</strong>：" + sweeps[cz][1], "Admin_userclose.asp?cz=" + cz, {},
              "Admin_userclose.asp", cz == "close" ? "reason" : undefined);
} else {
%>
<p>过期会员的网站可以先封闭，之后再删除。每项操作执行前都会请您确认。</p>
<ul class="actions">
<% for (var key in sweeps) { %>
<li><form method="post" action="Admin_userclose.asp?cz=<%= key %>" class="inline"><%= tokenField() %><button type="submit"<%= key == "close" ? "" : " class=\"danger\"" %>><%= sweeps[key][0] %></button></form>
<span class="hint"><%= sweeps[key][1] %></span></li>
<% } %>
</ul>
<p><a href="Admin_User.asp?type=14">查看过期未封闭的会员</a></p>
<% } %>
<% pageFoot(); %>
