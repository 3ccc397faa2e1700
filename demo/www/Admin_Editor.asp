<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Online editor: opens and saves the files of a member's site folder through velmora.Admin_Editor.
// Created first, the component refuses a posted text (field "content") that carries server script
// (script blocks, #include, server script tags) by sending the member to the error page. It edits the
// session's own site, or with ?m_id= the site of a member the caller manages (an agent its members',
// the administrator every one); only web files (.htm, .html, .css, .js, .txt, .xml) in the site's
// existing folders, at most 512 KB. Saving is a POST of this page's form with the session's token.
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  // Links from a member's own pages (which run sandboxed, in an origin of their own) arrive without
  // the panel's session cookie; the same address opened from this page carries it again.
  pageHead("请登录");
  Response.Write("<p>请先<a href=\"" + h(loginAddress()) + "\">登录控制面板</a>。</p>" +
                 "<p>已经登录了？<a href=\"" + h(currentPath()) + "\" id=\"again\">继续打开本页</a></p>");
  pageFoot();
  Response.End();
}
var editor = Server.CreateObject("velmora.Admin_Editor");
var isPost = Request.ServerVariables("REQUEST_METHOD") == "POST";
var mid = Request("m_id");
var memberQuery = mid === undefined || mid === "" ? "" : "&m_id=" + u(mid);
var file = Request("file");
if (file === undefined) file = "";
var message = "";
var content = "";
if (isPost) {
  message = editor.SaveFile(file);
  content = Request.Form("content");
} else if (file != "") {
  content = editor.OpenFile(file);
}
var files = editor.Files();
var siteName = Request("filename");
%>
<% pageHead("在线编辑 ·"); %>
<% if (message != "") { %><p class="ok" id="message"><%= h(message) %></p><% } %>
<p>文件：<% for (var i = 0; i < files.length; i++) { %>
<a href="Admin_Editor.asp?file=<%= u(files[i]) %><%= memberQuery %>"><%= h(files[i]) %></a>
<% } %> · <a href="Admin_column.asp?<%= memberQuery.substring(1) %>">栏目管理</a></p>
<% if (file != "") { %>
<form method="post" action="Admin_Editor.asp" id="editor-form"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<input type="hidden" name="file" value="<%= h(file) %>">
<% if (mid !== undefined && mid !== "") { %><input type="hidden" name="m_id" value="<%= h(mid) %>"><% } %>
<p><b><%= h(file) %></b></p>
<p><label for="content">文件内容</label><textarea name="content" id="content" rows="20"><%= h(content) %></textarea></p>
<p><input type="submit" value="保存"></p>
</form>
<% } else { %>
<form method="get" action="Admin_Editor.asp">
<% if (mid !== undefined && mid !== "") { %><input type="hidden" name="m_id" value="<%= h(mid) %>"><% } %>
<p><label for="file">新文件或子目录中的文件</label><input type="text" name="file" id="file" size="30" placeholder="news/2024.htm">
<input type="submit" value="打开"></p>
</form>
<% } %>
<p class="note">栏目页面（栏目管理中列出的文件）每次生成网站时按栏目内容重建，请在栏目管理中修改它们的内容。
只能编辑网站目录中已有文件夹里的网页文件（.htm、.html、.css、.js、.txt、.xml），每个文件不超过 512 KB；
含有服务器脚本（&lt;% %&gt;、#include、&lt;script runat="server"&gt;）的内容会被拒绝。</p>
<% pageFoot(); %>
