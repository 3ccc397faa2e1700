<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The member list: velmora.AccountList finds the members the caller manages (the administrator all,
// an agent its own) whose name contains the search text, 20 to a page; "type" narrows the list as
// the administrator's notices count (3 trial members, 14 expired members not locked). Each row leads
// to the member's pages; locking and unlocking are forms posting to admin_userco.asp.
requirePanelLogin();
var list = Server.CreateObject("velmora.AccountList");
var search = queryText("search");
var type = queryText("type");
var rows = list.Members(search, queryText("page"), type);
var level = panelLevel();
// Links to other pages of the list keep the search and the narrowing.
function pageLink(n) {
  return "Admin_User.asp?search=" + u(search) + (type !== "" ? "&amp;type=" + u(type) : "") + "&amp;page=" + n;
}
pageHead("会员列表");
%>
<form method="get" action="Admin_User.asp" id="search">
<% if (type !== "") { %><input type="hidden" name="type" value="<%= h(type) %>"><% } %>
<label for="search-text">用户名包含</label><input type="text" name="search" id="search-text" value="<%= h(search) %>"> <input type="submit" value="搜索">
<a href="Admin_adduser.asp">新建会员</a>
</form>
<p>共 <b id="total"><%= list.Total %></b> 个会员<% if (type == "3") { %>（试用期会员）<% } else if (type == "14") { %>（过期未封杀）<% } %>，第 <%= list.PageNumber %> / <%= list.PageCount %> 页</p>
<table id="members">
<tr><th>用户名</th><% if (level >= 6) { %><th>代理商</th><% } %><th>到期</th><th>余额</th><th>年费</th><th>状态</th><th>操作</th></tr>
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
