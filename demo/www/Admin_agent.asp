<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The agent list of the administrator: velmora.AccountList.Agents finds the agents whose name
// contains the search text, 20 to a page, "type=locked" the locked ones, ordered by "sort" (name or
// balance); "export=csv" downloads the whole list.
requirePanelLogin();
var list = Server.CreateObject("velmora.AccountList");
var search = queryText("search");
if (queryText("export") == "csv") list.AgentsCsv(search, queryText("type"), queryText("sort"));
var rows = list.Agents(search, queryText("page"), queryText("type"), queryText("sort"));
var type = String(list.Type), sort = String(list.Sort);
function listQuery(overrides) {
  var q = { search: search, type: type, sort: sort };
  for (var k in overrides) q[k] = overrides[k];
  var parts = [];
  for (var k in q) if (q[k] !== "") parts.push(k + "=" + u(q[k]));
  return "Admin_agent.asp" + (parts.length ? "?" + parts.join("&amp;") : "");
}
function pageLink(n) { return listQuery({ page: String(n) }); }
function sortHead(label, key) {
  var next = sort == key ? key + "_desc" : key;
  var mark = sort == key ? " ↑" : sort == key + "_desc" ? " ↓" : "";
  var state = sort == key ? "ascending" : sort == key + "_desc" ? "descending" : "none";
  return "<th aria-sort=\"" + state + "\"><a href=\"" + listQuery({ sort: next }) + "\">" + label + mark + "</a></th>";
}
pageHead("代理商列表");
%>
<form method="get" action="Admin_agent.asp" id="search" class="filters">
<label for="search-text">用户名包含</label><input type="text" name="search" id="search-text" value="<%= h(search) %>">
<label for="f-type">显示</label><select name="type" id="f-type"><option value="">全部</option><option value="locked"<%= type == "locked" ? " selected" : "" %>>已封闭</option></select>
<% if (sort !== "") { %><input type="hidden" name="sort" value="<%= h(sort) %>"><% } %>
<input type="submit" value="筛选">
<a href="<%= listQuery({ "export": "csv" }) %>" id="export">导出 CSV</a>
<a href="Admin_addagent.asp">新建代理商</a>
</form>
<p>共 <b id="total"><%= list.Total %></b> 个代理商<%= type == "locked" ? "（已封闭）" : "" %>，第 <%= list.PageNumber %> / <%= list.PageCount %> 页</p>
<table id="agents">
<tr><%= sortHead("用户名", "name") %><%= sortHead("余额", "money") %><th>代理价格</th><th>状态</th><th>操作</th></tr>
<% while (!rows.EOF) { var id = rows("id"); var locked = Number(rows("m_lock")) != 0; %>
<tr class="agent" data-id="<%= id %>"><td><%= h(rows("m_name")) %></td><td><%= h(money(rows("m_money"))) %></td>
<td><%= h(money(rows("m_webprice"))) %></td><td><%= locked ? "已封闭" : "正常" %></td>
<td><a href="Admin_bankadd.asp?id=<%= id %>">账单</a>
 · <a href="Admin_userinfo.asp?id=<%= id %>">价格</a>
 · <a href="Admin_password.asp?id=<%= id %>">密码</a>
 · <form class="inline" method="post" action="admin_userco.asp"><%= tokenField() %><input type="hidden" name="txtaction" value="lock"><input type="hidden" name="<%= locked ? "txtUnlock" : "isNotUse" %>" value="<%= id %>"><input type="submit" value="<%= locked ? "解封" : "封杀" %>"></form></td></tr>
<% rows.MoveNext(); } %>
</table>
<p class="paging" id="paging">
<% for (var n = 1; n <= list.PageCount; n++) { %><% if (n == list.PageNumber) { %><b><%= n %></b><% } else { %><a href="<%= pageLink(n) %>"><%= n %></a><% } %><% } %>
</p>
<% pageFoot(); %>
