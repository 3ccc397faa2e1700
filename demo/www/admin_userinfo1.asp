<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// A member's term, with the charge. velmora.admin_userinfo1.userinfo1(id) changes the term when the
// query string says action=save (every whole year added costs the yearly price, booked to the member
// with its agent as maker), then leaves the member's row of the view v_member_agent open; this page
// reads it through the component's property "Recordset".
requireLevel(2);
var id = Request.QueryString("id") || "0";
var info = Server.CreateObject("velmora.admin_userinfo1");
info.userinfo1(id);                    // on a refusal the page ends here with the error page
var rs = info.Recordset;
%>
<% pageHead("使用期限"); %>
<% if (rs.EOF) { %><p class="error">没有这个会员。</p><% } else { %>
<% if (Request.QueryString("action") == "save") { %><p class="ok" role="status" id="message">会员 <%= h(rs("m_name")) %> 的使用期限已延长到 <%= h(dateText(rs("m_expire"))) %>。</p><% } %>
<table>
<tr><th>会员</th><td><%= h(rs("m_name")) %></td><th>代理</th><td><%= h(rs("agent_name")) %></td></tr>
<tr><th>余额</th><td><%= h(rs("m_money")) %></td><th>年费</th><td><%= h(rs("m_webprice")) %></td></tr>
<tr><th>注册</th><td><%= h(dateText(rs("m_regdate"))) %></td><th>到期</th><td><%= h(dateText(rs("m_expire"))) %></td></tr>
</table>
<% var old = dateText(rs("m_expire"));
   var picked = formText("newdate");
   var preview = posted() && queryText("action") == "preview" && /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(picked);
   var parts = (preview ? picked : "").split("-");
   var price = preview ? formText("txtWebPrice") : String(rs("m_webprice"));
   var next = old.split("-"); var proposal = (Number(next[0]) + 1) + "-" + next[1] + "-" + next[2]; %>
<% if (preview) {
     // The charge as the term component counts it: whole years of 365 days between the two dates,
     // times the yearly price (kept exact as ten-thousandths of a yuan).
     var o = old.split("-");
     var days = Math.round((Date.UTC(Number(parts[0]), Number(parts[1]) - 1, Number(parts[2])) -
                            Date.UTC(Number(o[0]), Number(o[1]) - 1, Number(o[2]))) / 86400000);
     var years = days > 0 ? Math.floor(days / 365) : 0;
     var m = /^\s*([0-9]+)(?:\.([0-9]{0,4}))?\s*$/.exec(price);
     var cost = null;
     if (m) {
       var units = (Number(m[1]) * 10000 + Number(((m[2] || "") + "0000").substring(0, 4))) * years;
       var frac = String(units % 10000); while (frac.length < 4) frac = "0" + frac;
       cost = String(Math.floor(units / 10000)) + "." + frac.substring(0, 2) + (frac.substring(2) == "00" ? "" : frac.substring(2));
     } %>
<section class="confirm" id="confirm" aria-labelledby="confirm-title">
<h2 id="confirm-title">请确认期限和费用</h2>
<% if (days < 0) { %><p class="error" role="alert">新的到期日不能早于现在的到期日 <%= h(old) %>。</p>
<% } else if (cost === null) { %><p class="error" role="alert">每年价格须为数字，最多四位小数。</p>
<% } else { %>
<p id="charge">到期日从 <b><%= h(old) %></b> 改为 <b><%= h(picked) %></b>（<%= days %> 天，满 <%= years %> 年）。
将从会员 <%= h(rs("m_name")) %> 的余额中扣除 <b id="charge-amount"><%= h(cost) %></b> 元（余额 <%= h(money(rs("m_money"))) %> 元）。</p>
<form method="post" action="admin_userinfo1.asp?action=save&amp;id=<%= u(id) %>"><%= tokenField() %><%= Server.CreateObject("velmora.OnceKey").Field() %>
<input type="hidden" name="oldexpire" value="<%= h(rs("m_expire")) %>">
<input type="hidden" name="hidMoney" value="<%= h(rs("m_money")) %>">
<input type="hidden" name="hidAgent" value="<%= h(rs("m_AgentName")) %>">
<input type="hidden" name="year" value="<%= Number(parts[0]) %>"><input type="hidden" name="month" value="<%= Number(parts[1]) %>"><input type="hidden" name="day" value="<%= Number(parts[2]) %>">
<input type="hidden" name="txtWebPrice" value="<%= h(price) %>">
<p><button type="submit" id="confirm-yes">确认并扣费</button> <a href="admin_userinfo1.asp?id=<%= u(id) %>" id="confirm-no">取消</a></p>
</form>
<% } %>
</section>
<% } %>
<form method="post" action="admin_userinfo1.asp?action=preview&amp;id=<%= u(id) %>" class="card"><%= tokenField() %>
<p class="field"><label for="newdate">新的到期日</label><input type="date" name="newdate" id="newdate" required min="<%= h(old) %>" value="<%= h(preview ? picked : proposal) %>"></p>
<p class="field"><label for="txtWebPrice">每年价格（元）</label><input type="text" name="txtWebPrice" id="txtWebPrice" size="8" inputmode="decimal" value="<%= h(price) %>"></p>
<p><input type="submit" value="计算费用"></p>
</form>
<p class="hint">每满 365 天收一年的费用，从会员余额扣除并记入账单。期限不能比原来的早。提交前会显示将扣除的金额。</p>
<% } %>
<% pageFoot(); %>
