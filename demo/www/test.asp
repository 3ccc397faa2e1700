<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Diagnostic page: velmora.test deletes "home/aaa/1.txt" (relative to this page) and writes "why";
// it runs without the control-panel page start and opens no database. "make" creates the file first.
// Administrators only; both actions are POSTs of this page's forms with the session's request token
// (the component itself refuses anything else).
requirePanelLogin();
var userName = Session("UserName");
var tokens = Server.CreateObject("velmora.RequestToken");
var tokenHtml = tokens.Field();
var isPost = Request.ServerVariables("REQUEST_METHOD") == "POST" && Request.Form("csrf_token") == tokens.Value();
var fso = Server.CreateObject("Scripting.FileSystemObject");
var file = Server.MapPath("home/aaa/1.txt");
var message = "";
if (isPost && Request.Form("make") == "1") {
  if (!fso.FolderExists(Server.MapPath("home"))) fso.CreateFolder(Server.MapPath("home"));
  if (!fso.FolderExists(Server.MapPath("home/aaa"))) fso.CreateFolder(Server.MapPath("home/aaa"));
  var stream = fso.CreateTextFile(file, true);
  stream.Write("test");
  stream.Close();
  message = "测试文件已创建。";
}
%>
<% pageHead("测试组件"); %>
<% if (message !== "") { %><p class="ok"><%= message %></p><% } %>
<% if (Request.Form("run") == "1") {
  var failure = ""; %>
<p>组件的回答：<b><% try { Server.CreateObject("velmora.test"); } catch (e) { failure = e.description; } %></b></p>
<% if (failure !== "") { %><p class="error">组件失败：<%= Server.HTMLEncode(failure) %></p><% } %>
<% } %>
<p>测试文件：<%= fso.FileExists(file) ? "存在" : "不存在" %></p>
<form method="post" action="test.asp" style="display:inline"><%= tokenHtml %><input type="hidden" name="make" value="1"><input type="submit" value="创建文件"></form>
<form method="post" action="test.asp" style="display:inline"><%= tokenHtml %><input type="hidden" name="run" value="1"><input type="submit" value="运行组件"></form>
<% pageFoot(); %>
