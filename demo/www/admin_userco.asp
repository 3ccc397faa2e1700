<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The member list. Ticked boxes post txtaction=lock with the ids in isNotUse (lock) and txtUnlock
// (unlock); velmora.admin_userco does the change when it starts. This page decides who may use it:
// agents see their own members, the administrator sees every account.
requireLevel(2);
// Locking closes the members' sites at once, so it asks first: a lock posted without confirm=1 shows
// the members it would close and posts the same choice again with confirm=1. Unlocking needs no step.
var locking = posted() && formText("txtaction") == "lock" && formText("isNotUse") !== "";
var asking = locking && !confirmed();
var done = posted() && formText("txtaction") == "lock" && !asking;
if (!asking) Server.CreateObject("velmora.admin_userco");
var conn = openDb();
var admin = Number(Session("UserCode")) >= 6;
var members = admin
    ? conn.Execute("select id, m_name, m_expire, m_lock, m_money from member order by id")
    : conn.Execute("select id, m_name, m_expire, m_lock, m_money from member where m_AgentName=? order by id",
                   [Session("UserID")]);
%>
<% pageHead("封闭与解封");
function namesOf(list) {
  var ids = String(list).split(",");
  var names = [];
  for (var i = 0; i < ids.length; i++) {
    var n = Number(ids[i]);
    if (ids[i].replace(/\s/g, "") === "" || isNaN(n)) continue;
    var r = conn.Execute("select m_name from member where id=?", [n]);
    if (!r.EOF) names.push(h(r("m_name")));
  }
  return names.join("、");
}
if (asking) {
  confirmStep("封闭会员 <strong>" + namesOf(formText("isNotUse")) + "</strong> 的网站？访客将看到网站已关闭的提示，会员仍可登录续期。",
              "admin_userco.asp", { txtaction: "lock", isNotUse: formText("isNotUse"), txtUnlock: formText("txtUnlock"), reason: formText("reason") },
              "admin_userco.asp");
} else {
  if (done) {
    var what = [];
    if (formText("isNotUse") !== "") what.push("已封闭：" + namesOf(formText("isNotUse")));
    if (formText("txtUnlock") !== "") what.push("已解封：" + namesOf(formText("txtUnlock")));
    showMessage(what.length ? what.join("；") + "。" : "没有选择会员，什么也没有改变。", true);
  }
%>
<form method="post" action="admin_userco.asp"><%= tokenField() %>
<input type="hidden" name="txtaction" value="lock">
<table>
<tr><th>会员</th><th>到期</th><th>余额</th><th>状态</th><th>选择</th><th>其他</th></tr>
<% while (!members.EOF) { var locked = Number(members("m_lock")) == 1; var mid = members("id"); %>
<tr><td><%= h(members("m_name")) %></td><td><%= h(dateText(members("m_expire"))) %></td>
<td><%= h(money(members("m_money"))) %></td><td><%= locked ? "已封闭" : "正常" %></td>
<td><% if (!locked) { %><label><input type="checkbox" name="isNotUse" value="<%= mid %>"> 封闭</label><% } else { %><label><input type="checkbox" name="txtUnlock" value="<%= mid %>"> 解封</label><% } %></td>
<td><a href="admin_userinfo1.asp?id=<%= mid %>">期限</a>
<% if (admin) { %>· <a href="Admin_userinfo4.asp?id=<%= mid %>">设定期限</a><% } %>
· <a href="Admin_userinfo.asp?id=<%= mid %>">价格</a>
· <a href="admin_userinfo3.asp?id=<%= mid %>">公共文件</a></td></tr>
<% members.MoveNext(); } %>
</table>
<p><label for="f-reason">封闭原因（可不填，显示在关闭的网站上）</label> <input type="text" id="f-reason" name="reason" maxlength="200" size="40"></p>
<p><input type="submit" value="执行"></p>
</form>
<p class="hint">封闭后会员网站的访客看到网站已关闭的提示；解封后网站立即恢复。</p>
<% } conn.Close(); %>
<% pageFoot(); %>
