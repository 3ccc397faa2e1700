<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Manual bookings. velmora.Admin_bankadd.bankadd(Session("UserID")) books what the form asks for when
// the query string says action=save: a deposit or refund moves the amount from the operator's balance
// to the member's, a deduction takes it from the member. It answers with a script alert, or ends the
// page with a refusal on the error page. Below the form: the chosen member's statement, with the
// names of who booked each row.
requireLevel(2);
var bank = Server.CreateObject("velmora.Admin_bankadd");
bank.bankadd(Session("UserID"));
var conn = openDb();
var admin = Number(Session("UserCode")) >= 6;
// An administrator who picked a working member with ?userid= still books from its own account, the
// one the page start kept as "LoginID" while "UserID" names the member picked.
var own = admin && Session("LoginID") && String(Session("LoginWorkingID")) === String(Session("UserID"))
          ? Session("LoginID") : Session("UserID");
var me = conn.Execute("select m_money from member where id=?", [own]);
var members = admin ? conn.Execute("select id, m_name from member where id<>? order by id", [own])
                    : conn.Execute("select id, m_name from member where m_AgentName=? order by id", [own]);
// The members the operator may book to; the statement shown is of the one asked for (by the list's
// link, the posted form or the choice below), else of the first, and only ever of one of these.
var choices = [];
for (; !members.EOF; members.MoveNext()) choices.push({ id: String(members("id")), name: String(members("m_name")) });
var asked = String(Request.Form("selMember") || Request.QueryString("id") || "");
var chosen = choices.length ? choices[0] : null;
for (var i = 0; i < choices.length; i++) if (choices[i].id === asked) chosen = choices[i];
var statement = chosen ? conn.Execute("select top 20 b.b_money, b.b_type, b.b_note, b.b_time, o.m_name as by_name " +
                                      "from bank as b left join member as o on o.id=b.b_adminid " +
                                      "where b.m_id=? order by b.id desc", [Number(chosen.id)]) : null;
var balance = chosen ? conn.Execute("select m_money from member where id=?", [Number(chosen.id)]) : null;
%>
<% pageHead("账单"); %>
<p>我的余额：<b id="own-balance"><%= me.EOF ? "" : h(me("m_money")) %></b> 元</p>
<form method="post" action="Admin_bankadd.asp?action=save"><%= Server.CreateObject("velmora.RequestToken").Field() %><%= Server.CreateObject("velmora.OnceKey").Field() %>
<div class="filters">
<p class="field"><label for="selMember">会员</label><select name="selMember" id="selMember"><% for (var i = 0; i < choices.length; i++) { %><option value="<%= choices[i].id %>"<%= choices[i] === chosen ? " selected" : "" %>><%= h(choices[i].name) %></option><% } %></select></p>
<p class="field"><label for="selType">类型</label><select name="selType" id="selType"><option>入账</option><option>退款</option><option>扣款</option></select></p>
<p class="field"><label for="txtMoney">金额（元）</label><input type="text" name="txtMoney" id="txtMoney" size="8" inputmode="decimal" required></p>
<p class="field"><label for="txtNote">备注</label><input type="text" name="txtNote" id="txtNote" size="24"></p>
</div>
<p><input type="submit" value="添加账单"></p>
</form>
<% if (chosen) { %>
<h2 id="statement-title"><%= h(chosen.name) %> 的账单</h2>
<form method="get" action="Admin_bankadd.asp" class="filters"><label for="f-statement">查看会员</label><select name="id" id="f-statement"><% for (var i = 0; i < choices.length; i++) { %><option value="<%= choices[i].id %>"<%= choices[i] === chosen ? " selected" : "" %>><%= h(choices[i].name) %></option><% } %></select> <input type="submit" value="查看账单"></form>
<p>余额：<b id="member-balance"><%= balance.EOF ? "" : h(balance("m_money")) %></b> 元</p>
<table id="statement" aria-labelledby="statement-title">
<tr><th>时间</th><th>类型</th><th>金额</th><th>经办</th><th>备注</th></tr>
<% var shown = 0; while (!statement.EOF) { shown++; %>
<tr><td><%= h(statement("b_time")) %></td><td><%= h(statement("b_type")) %></td><td><%= h(statement("b_money")) %></td>
<td><%= h(statement("by_name")) %></td><td><%= h(statement("b_note")) %></td></tr>
<% statement.MoveNext(); } %>
</table>
<% if (shown == 0) { %><p id="statement-empty">还没有账单。</p><% } %>
<% } %>
<% conn.Close(); %>
<p class="hint">入账和退款从您的余额付给会员，扣款从会员的余额扣除；金额最多两位小数，余额不足时不能记账。</p>
<% pageFoot(); %>
