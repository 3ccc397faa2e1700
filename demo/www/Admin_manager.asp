<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<%
// The administrator's home page. velmora.Admin_manager writes the reminder box (trial members and
// expired members not locked, with the link to the "close" sweep) when it starts, for sessions of
// UserCode 6 only; other accounts see just the menu.
%>
<% requireLevel(6); pageHead("系统提醒"); %>
<div id="notices"><% var notices = Server.CreateObject("velmora.Admin_manager"); %></ul></div>
<script>
// The reminder box's heading stands inside its list; shown before the list, the list holds only its items.
(function () {
  var list = document.querySelector("#notices ul");
  var head = list && list.querySelector(":scope > font");
  if (head) { var h2 = document.createElement("h2"); h2.textContent = head.textContent; list.parentNode.insertBefore(h2, list); head.remove(); }
})();
</script>
<p class="hint">“封闭全部过期用户”会先请您确认，再执行。</p>
<ul>
<li><a href="admin_userco.asp">封闭与解封会员</a></li>
<li><a href="Admin_userclose.asp">过期会员处理</a></li>
<li><a href="Admin_bankadd.asp">账单：入账、退款、扣款</a></li>
<li><a href="Admin_system1.asp">系统配置</a></li>
</ul>
<% pageFoot(); %>
