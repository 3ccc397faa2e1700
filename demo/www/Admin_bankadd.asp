<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Manual bookings. velmora.Admin_bankadd.bankadd(Session("UserID")) books what the form asks for when
// the query string says action=save: a deposit or refund moves the amount from the operator's balance
// to the member's, a deduction takes it from the member. It answers with a script alert, or ends the
// page with a refusal on the error page.
requireLevel(2);
var bank = Server.CreateObject("velmora.Admin_bankadd");
bank.bankadd(Session("UserID"));
var conn = openDb();
var admin = Number(Session("UserCode")) >= 6;
var me = conn.Execute("select m_money from member where id=?", [Session("UserID")]);
var members = admin ? conn.Execute("select id, m_name from member where id<>? order by id", [Session("UserID")])
                    : conn.Execute("select id, m_name from member where m_AgentName=? order by id", [Session("UserID")]);
var ledger = conn.Execute("select top 10 m_id, b_adminid, b_money, b_type, b_note, b_time from bank " +
                          "where m_id=? or b_adminid=? order by id desc", [Session("UserID"), Session("UserID")]);
%>
<% pageHead("账单"); %>
<p>我的余额：<b id="own-balance"><%= me.EOF ? "" : h(me("m_money")) %></b> 元</p>
<form method="post" action="Admin_bankadd.asp?action=save"><%= Server.CreateObject("velmora.RequestToken").Field() %><%= Server.CreateObject("velmora.OnceKey").Field() %>
<div class="filters">
<p class="field"><label for="selMember">会员</label><select name="selMember" id="selMember"><% while (!members.EOF) { %><option value="<%= members("id") %>"<%= String(members("id")) == String(Request.QueryString("id")) ? " selected" : "" %>><%= h(members("m_name")) %></option><% members.MoveNext(); } %></select></p>
<p class="field"><label for="selType">类型</label><select name="selType" id="selType"><option>入账</option><option>退款</option><option>扣款</option></select></p>
<p class="field"><label for="txtMoney">金额（元）</label><input type="text" name="txtMoney" id="txtMoney" size="8" inputmode="decimal" required></p>
<p class="field"><label for="txtNote">备注</label><input type="text" name="txtNote" id="txtNote" size="24"></p>
</div>
<p><input type="submit" value="添加账单"></p>
</form>
<table>
<tr><th>账号</th><th>经办</th><th>金额</th><th>类型</th><th>备注</th><th>时间</th></tr>
<% while (!ledger.EOF) { %>
<tr><td><%= ledger("m_id") %></td><td><%= ledger("b_adminid") %></td><td><%= h(ledger("b_money")) %></td>
<td><%= h(ledger("b_type")) %></td><td><%= h(ledger("b_note")) %></td><td><%= h(ledger("b_time")) %></td></tr>
<% ledger.MoveNext(); } conn.Close(); %>
</table>
<p class="hint">入账和退款从您的余额付给会员，扣款从会员的余额扣除；金额最多两位小数，余额不足时不能记账。</p>
<% pageFoot(); %>
