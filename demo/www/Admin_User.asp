<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The member list: velmora.AccountList finds the members the caller manages (the administrator all,
// an agent its own) whose name contains the search text, 20 to a page; "type" narrows the list
// (expired, 14 expired and not locked as the administrator's notices count, ending within "days"
// days, 3 or trial, locked), "agent" to one agent's members, "sort" orders it by name, term end or
// balance; "export=csv" downloads the whole list. Each row leads to the member's pages; locking and
// unlocking are forms posting to admin_userco.asp.
requirePanelLogin();
var list = Server.CreateObject("velmora.AccountList");
var search = queryText("search");
var level = panelLevel();
// The export is the same list, every page of it, as a spreadsheet file; the component ends the
// response.
if (queryText("export") == "csv") {
  list.MembersCsv(search, queryText("type"), queryText("sort"), queryText("days"), queryText("agent"));
}
var rows = list.Members(search, queryText("page"), queryText("type"), queryText("sort"), queryText("days"), queryText("agent"));
// The narrowing and order as the component took them (unknown values dropped).
var type = String(list.Type), sort = String(list.Sort), days = String(list.Days), agent = Number(list.Agent);
// Links to other pages, orders and the export keep the search, the narrowing and the order.
function listQuery(overrides) {
  var q = { search: search, type: type, days: type == "ending" ? days : "", agent: agent > 0 ? String(agent) : "", sort: sort };
  for (var k in overrides) q[k] = overrides[k];
  var parts = [];
  for (var k in q) if (q[k] !== "") parts.push(k + "=" + u(q[k]));
  return "Admin_User.asp" + (parts.length ? "?" + parts.join("&amp;") : "");
}
function pageLink(n) { return listQuery({ page: String(n) }); }
// A column heading that orders by its key, ascending first, then descending.
function sortHead(label, key) {
  var next = sort == key ? key + "_desc" : key;
  var mark = sort == key ? " ↑" : sort == key + "_desc" ? " ↓" : "";
  var state = sort == key ? "ascending" : sort == key + "_desc" ? "descending" : "none";
  return "<th aria-sort=\"" + state + "\"><a href=\"" + listQuery({ sort: next }) + "\">" + label + mark + "</a></th>";
}
var agents = null;
if (level >= 6) {
  var conn = panelDb();
  agents = conn.Execute("select id, m_name from member where m_level>=2 and m_level<6 order by m_name");
}
var typeNames = { "": "全部", "expired": "已到期", "14": "过期未封杀", "ending": "即将到期", "3": "试用期", "trial": "试用期", "locked": "已封闭" };
pageHead("会员列表");
%>
<form method="get" action="Admin_User.asp" id="search" class="filters">
<label for="search-text">用户名包含</label><input type="text" name="search" id="search-text" value="<%= h(search) %>">
<label for="f-type">显示</label><select name="type" id="f-type">
<% var choices = ["", "expired", "14", "ending", "trial", "locked"]; for (var i = 0; i < choices.length; i++) { var c = choices[i]; %>
<option value="<%= c %>"<%= (type == c || (type == "3" && c == "trial")) ? " selected" : "" %>><%= typeNames[c] %></option><% } %>
</select>
<label for="f-days">到期天数内</label><input type="number" name="days" id="f-days" min="1" max="3650" value="<%= h(days) %>">
<% if (level >= 6) { %><label for="f-agent">代理商</label><select name="agent" id="f-agent"><option value="">全部</option>
<% while (!agents.EOF) { %><option value="<%= agents("id") %>"<%= Number(agents("id")) == agent ? " selected" : "" %>><%= h(agents("m_name")) %></option><% agents.MoveNext(); } %>
</select><% } %>
<% if (sort !== "") { %><input type="hidden" name="sort" value="<%= h(sort) %>"><% } %>
<input type="submit" value="筛选">
<a href="<%= listQuery({ "export": "csv" }) %>" id="export">导出 CSV</a>
<a href="Admin_adduser.asp">新建会员</a>
</form>
<p>共 <b id="total"><%= list.Total %></b> 个会员（<%= h(typeNames[type]) %><%= type == "ending" ? "，" + h(days) + " 天内" : "" %>），第 <%= list.PageNumber %> / <%= list.PageCount %> 页</p>
<table id="members">
<tr><%= sortHead("用户名", "name") %><% if (level >= 6) { %><th>代理商</th><% } %><%= sortHead("到期", "expire") %><%= sortHead("余额", "money") %><th>年费</th><th>状态</th><th>操作</th></tr>
<% while (!rows.EOF) { var id = rows("id"); var locked = Number(rows("m_lock")) != 0; %>
<tr class="member" data-id="<%= id %>"><td><%= h(rows("m_name")) %></td>
<% if (level >= 6) { %><td><%= h(rows("agent_name")) %></td><% } %>
<td><%= h(dateText(rows("m_expire"))) %></td><td><%= h(money(rows("m_money"))) %></td><td><%= h(money(rows("m_webprice"))) %></td>
<td><%= locked ? "已封闭" : "正常" %></td>
<td><a href="Admin_bankadd.asp?id=<%= id %>">账单</a>
 · <a href="admin_userinfo1.asp?id=<%= id %>">期限</a>
 · <a href="Admin_userinfo.asp?id=<%= id %>">价格</a>
 · <a href="Admin_password.asp?id=<%= id %>">密码</a>
 · <a href="Admin_language.asp?id=<%= id %>">语言版本</a>
 · <a href="Admin_domain.asp?id=<%= id %>">域名</a>
 · <form class="inline" method="post" action="Admin_actas.asp"><%= tokenField() %><input type="hidden" name="action" value="begin"><input type="hidden" name="id" value="<%= id %>"><input type="submit" class="act-as" value="以会员身份登录"></form>
 · <form class="inline" method="post" action="admin_userco.asp"><%= tokenField() %><input type="hidden" name="txtaction" value="lock"><input type="hidden" name="<%= locked ? "txtUnlock" : "isNotUse" %>" value="<%= id %>"><input type="submit" value="<%= locked ? "解封" : "封杀" %>"></form></td></tr>
<% rows.MoveNext(); } %>
</table>
<p class="paging" id="paging">
<% for (var n = 1; n <= list.PageCount; n++) { %><% if (n == list.PageNumber) { %><b><%= n %></b><% } else { %><a href="<%= pageLink(n) %>"><%= n %></a><% } %><% } %>
</p>
<% pageFoot(); %>
