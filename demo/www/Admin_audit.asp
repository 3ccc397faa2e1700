<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The audit log: who did what, when, on which account, the values before and after and from which
// address. velmora.AuditView decides what the session may read (the administrator every row, an
// agent its own and its members', a member its own) and filters by the query string's who, what,
// account, from and to (days YYYY-MM-DD), 20 rows a page.
requirePanelLogin();
var audit = Server.CreateObject("velmora.AuditView");
var rows = audit.Rows();
var filters = ["who", "what", "account", "from", "to"];
function keep(pageNumber) {
  var q = "page=" + pageNumber;
  for (var i = 0; i < filters.length; i++) {
    if (queryText(filters[i]) !== "") q += "&" + filters[i] + "=" + u(queryText(filters[i]));
  }
  return "Admin_audit.asp?" + q;
}
pageHead("操作日志");
%>
<form method="get" action="Admin_audit.asp" id="audit-filter">
<label for="f-who">操作者</label> <input type="text" id="f-who" name="who" size="10" value="<%= h(queryText("who")) %>">
<label for="f-what">操作</label> <input type="text" id="f-what" name="what" size="12" value="<%= h(queryText("what")) %>">
<label for="f-account">账号</label> <input type="text" id="f-account" name="account" size="10" value="<%= h(queryText("account")) %>">
<label for="f-from">从</label> <input type="text" id="f-from" name="from" size="10" placeholder="YYYY-MM-DD" value="<%= h(queryText("from")) %>">
<label for="f-to">到</label> <input type="text" id="f-to" name="to" size="10" placeholder="YYYY-MM-DD" value="<%= h(queryText("to")) %>">
<input type="submit" value="查询">
</form>
<p id="audit-total">共 <%= audit.Total %> 条，第 <%= audit.Page %> / <%= audit.Pages %> 页</p>
<table id="audit" tabindex="0" aria-label="操作日志">
<tr><th>时间</th><th>操作者</th><th>代表</th><th>操作</th><th>账号</th><th>之前</th><th>之后</th><th>地址</th></tr>
<% while (!rows.EOF) { %>
<tr class="audit-row" data-action="<%= h(rows("al_action")) %>"><td><%= h(rows("al_time")) %></td>
<td class="actor"><%= Number(rows("al_actor")) == 0 ? "系统" : h(rows("actor_name")) %></td>
<td class="behalf"><%= h(rows("behalf_name")) %></td>
<td class="action"><%= h(rows("al_action")) %></td>
<td class="target"><%= h(rows("target_name")) %></td>
<td><%= h(rows("al_before")) %></td><td><%= h(rows("al_after")) %></td><td><%= h(rows("al_addr")) %></td></tr>
<% rows.MoveNext(); } %>
</table>
<p id="audit-pages"><% if (audit.Page > 1) { %><a href="<%= keep(audit.Page - 1) %>" id="audit-prev">上一页</a> <% } %>
<% if (audit.Page < audit.Pages) { %><a href="<%= keep(audit.Page + 1) %>" id="audit-next">下一页</a><% } %></p>
<% pageFoot(); %>
