<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// New agent (administrator only): velmora.AccountCreation.CreateAgent makes the agent from the
// posted form; a typing mistake shows its message with the form kept.
requirePanelLogin();
if (panelLevel() < 6) Response.Redirect("error.asp?msg=" + Server.URLEncode("对不起，只有系统管理员可以进行此操作！"));
var make = Server.CreateObject("velmora.AccountCreation");
var message = "", created = false;
if (posted()) {
  message = make.CreateAgent();
  created = message === "";
}
function kept(name, byDefault) { return created || !posted() ? byDefault : formText(name); }
pageHead("新建代理商");
if (created) { %>
<p class="ok" id="created">代理商 <b><%= h(make.CreatedName) %></b> 已建立。<a href="Admin_agent.asp">代理商列表</a></p>
<% } else { showMessage(message, false); } %>
<form method="post" action="Admin_addagent.asp" id="create"><%= tokenField() %>
<table>
<tr><th><label for="f-name">用户名</label></th><td><input type="text" id="f-name" name="name" value="<%= h(kept("name", "")) %>"> 英文字母开头，字母、数字或下划线，2到20个字符</td></tr>
<tr><th><label for="f-password">密码</label></th><td><input type="password" id="f-password" name="password"></td></tr>
<tr><th><label for="f-password2">确认密码</label></th><td><input type="password" id="f-password2" name="password2"></td></tr>
<tr><th><label for="f-price">代理价格</label></th><td><input type="text" id="f-price" name="price" value="<%= h(kept("price", "0")) %>"> 元</td></tr>
</table>
<p><input type="submit" value="建立代理商"></p>
</form>
<% pageFoot(); %>
