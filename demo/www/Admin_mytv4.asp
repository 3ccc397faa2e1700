<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The page createrss sends the member to after saving the playlist. It says "saved" only right after
// a save (createrss.asp marks it in the session); a plain visit shows the playlist's state.
requirePanelLogin();
var userName = String(Session("UserName"));
var justSaved = String(Session("playlist_saved") || "") == "1";
if (justSaved) Session("playlist_saved", "");
var fso = Server.CreateObject("Scripting.FileSystemObject");
var list = Server.MapPath("/home/" + userName + "/mytv/playlist.xml");
var exists = fso.FileExists(list);
pageHead("播放列表");
if (justSaved) showMessage("播放列表已保存。", true);
%>
<% if (exists) { %>
<p>您的网站有一个播放列表。<a href="/home/<%= u(userName) %>/mytv/playlist.xml">查看播放列表</a></p>
<% } else { %>
<p>您的网站还没有播放列表。</p>
<% } %>
<p><a href="createrss.asp">编辑播放列表</a></p>
<% pageFoot(); %>
