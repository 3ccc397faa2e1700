<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// System settings. After the form is saved (here: the site title kept in application state),
// velmora.Admin_system1 sends the browser back to this page with "?msg=" and the success message.
requireLevel(6);
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  Application("site_title", Request.Form("title") || "");
  Server.CreateObject("velmora.Admin_system1");   // redirects to ?msg=...
}
var msg = Request.QueryString("msg");
%>
<% pageHead("系统配置"); %>
<% if (msg !== undefined) { %><p class="ok"><%= h(msg) %></p><% } %>
<form method="post" action="Admin_system1.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><label for="title">网站标题</label><input type="text" name="title" id="title" size="30" value="<%= h(Application("site_title")) %>"></p>
<p><input type="submit" value="保存配置"></p>
</form>
<% pageFoot(); %>
