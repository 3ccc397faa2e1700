<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The set of common files a member's site is built with: velmora.admin_userinfo3.admin_access(id)
// sets the member's shuju from the posted field mr (1: Templet_common, 2: Templet_common2).
requireLevel(2);
var id = Request.QueryString("id") || "0";
var access = Server.CreateObject("velmora.admin_userinfo3");
if (Request.ServerVariables("REQUEST_METHOD") == "POST") access.admin_access(id);
var conn = openDb();
var member = conn.Execute("select m_name, shuju from member where id=?", [id]);
%>
<% pageHead("公共文件"); %>
<% if (member.EOF) { %><p class="error">没有这个会员。</p><% } else { var set = Number(member("shuju")); %>
<form method="post" action="admin_userinfo3.asp?id=<%= h(id) %>"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<% if (posted()) { %><p class="ok" role="status" id="message">会员 <%= h(member("m_name")) %> 的公共文件已改为第 <%= set %> 套，下次生成网站时使用。</p><% } %>
<fieldset><legend>会员 <b><%= h(member("m_name")) %></b> 的公共文件</legend>
<label><input type="radio" name="mr" value="1"<%= set == 1 ? " checked" : "" %>> 第 1 套公共文件</label>
<label><input type="radio" name="mr" value="2"<%= set == 2 ? " checked" : "" %>> 第 2 套公共文件</label></fieldset>
<p><input type="submit" value="保存"></p>
</form>
<p class="note">重新生成网站时使用所选的公共文件。</p>
<% } conn.Close(); %>
<% pageFoot(); %>
