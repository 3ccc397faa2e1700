<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// New member: velmora.AccountCreation.CreateMember makes the member, its website row and menu from
// the posted form and generates the site. The administrator chooses the member's agent; an agent's
// new member is its own and starts on a trial of at most seven days. A typing mistake shows its
// message with the form kept.
requirePanelLogin();
var level = panelLevel();
if (level < 2) Response.Redirect("error.asp?msg=" + Server.URLEncode("对不起，您无权管理该账号！"));
var make = Server.CreateObject("velmora.AccountCreation");
var message = "", created = false;
if (posted()) {
  message = make.CreateMember();
  created = message === "";
}
var conn = panelDb();
var templets = conn.Execute("select distinct tm_templet from Templet_Menu order by tm_templet");
var agents = level >= 6 ? conn.Execute("select id, m_name from member where m_level>=2 and m_level<6 order by m_name") : null;
var inWeek = conn.Execute("select dateadd(d, 7, getdate()) as t");
var defaultTerm = dateText(inWeek("t"));
function kept(name, byDefault) { return created || !posted() ? byDefault : formText(name); }
pageHead("新建会员");
if (created) {
  var newName = make.CreatedName;
%>
<p class="ok" id="created">会员 <b><%= h(newName) %></b> 已建立，网站已生成：<a href="Home/<%= h(newName) %>/index.asp" target="_blank" id="created-site">查看网站</a>
 · <a href="Admin_User.asp?search=<%= u(newName) %>">会员列表</a></p>
<% } else { showMessage(message, false); } %>
<form method="post" action="Admin_adduser.asp" id="create"><%= tokenField() %>
<table>
<tr><th><label for="f-name">用户名</label></th><td><input type="text" id="f-name" name="name" value="<%= h(kept("name", "")) %>"> 英文字母开头，字母、数字或下划线，2到20个字符</td></tr>
<tr><th><label for="f-password">密码</label></th><td><input type="password" id="f-password" name="password"></td></tr>
<tr><th><label for="f-password2">确认密码</label></th><td><input type="password" id="f-password2" name="password2"></td></tr>
<% if (level >= 6) { var chosenAgent = kept("agent", "0"); %>
<tr><th><label for="f-agent">代理商</label></th><td><select id="f-agent" name="agent"><option value="0">（无）</option>
<% while (!agents.EOF) { %><option value="<%= agents("id") %>"<%= String(agents("id")) == chosenAgent ? " selected" : "" %>><%= h(agents("m_name")) %></option><% agents.MoveNext(); } %>
</select></td></tr>
<% } %>
<tr><th><label for="f-templet">模板</label></th><td><select id="f-templet" name="templet">
<% var chosenTemplet = kept("templet", ""); while (!templets.EOF) { %><option<%= String(templets("tm_templet")) == chosenTemplet ? " selected" : "" %>><%= h(templets("tm_templet")) %></option><% templets.MoveNext(); } %>
</select></td></tr>
<tr><th><label for="f-shuju">公共文件</label></th><td><select id="f-shuju" name="shuju"><option value="1">第 1 套</option><option value="2"<%= kept("shuju", "1") == "2" ? " selected" : "" %>>第 2 套</option></select></td></tr>
<tr><th><label for="f-term">使用期限至</label></th><td><input type="text" id="f-term" name="term" value="<%= h(kept("term", defaultTerm)) %>"><% if (level < 6) { %> 试用最多7天<% } %></td></tr>
<tr><th><label for="f-price">年费</label></th><td><input type="text" id="f-price" name="price" value="<%= h(kept("price", "0")) %>"> 元</td></tr>
<tr><th><label for="f-email">电子邮件</label></th><td><input type="email" id="f-email" name="email" value="<%= h(kept("email", "")) %>"> 到期提醒寄到这里</td></tr>
<tr><th><label for="f-phone">电话</label></th><td><input type="tel" id="f-phone" name="phone" value="<%= h(kept("phone", "")) %>"></td></tr>
</table>
<p><input type="submit" value="建立会员"></p>
</form>
<% conn.Close(); pageFoot(); %>
