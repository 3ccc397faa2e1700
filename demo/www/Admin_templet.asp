<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Templates (模板): velmora.SiteSettings. The gallery of the installation's templates, each with its
// preview (Templet/pic/preview/<template>.png), and the switch of a site to another one: the
// columns and their content stay, their pages are made again from the new template. Who may work on
// which site as on the settings page (?m_id=). Switching is a POST with the session's token.
requirePanelLogin();
var settings = Server.CreateObject("velmora.SiteSettings");
var memberId = settings.MemberId;
var memberName = String(settings.MemberName);
var message = "";
if (posted()) message = settings.DoAction();
var current = String(settings.Templet);
var names = { "blue": "蓝色经典", "fresh": "清新（适合手机）" };
var rs = settings.Templates();
pageHead("模板");
showMessage(h(message), true);
%>
<p>网站：<strong><%= h(memberName) %></strong> · 当前模板 <strong id="current-templet"><%= h(current) %></strong>
 · <a href="Home/<%= h(memberName) %>/index.asp" target="_blank">查看网站</a> · <a href="Admin_site.asp?m_id=<%= u(memberId) %>">网站设置</a></p>
<ul class="gallery" id="gallery">
<% while (!rs.EOF) { var t = String(rs("tm_templet")); %>
<li id="templet-<%= h(t) %>"><img src="Templet/pic/preview/<%= h(t) %>.png" alt="<%= h(t) %>" width="320">
<p><strong><%= h(names[t] || t) %></strong> (<%= h(t) %>)</p>
<% if (t == current) { %><p class="ok">正在使用</p><% } else { %>
<form method="post" action="Admin_templet.asp?m_id=<%= u(memberId) %>" onsubmit="return confirm('更换模板并重新生成网站？栏目内容不变。');"><%= tokenField() %>
<input type="hidden" name="act" value="templet"><input type="hidden" name="templet" value="<%= h(t) %>">
<input type="submit" value="使用这个模板" id="use-<%= h(t) %>"></form><% } %></li>
<% rs.MoveNext(); } %>
</ul>
<p class="note">更换模板后，栏目和它们的内容、网站设置都保留，页面、图片和样式表按新模板重新生成。</p>
<% pageFoot(); %>
