<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Playlist page of the mytv section: velmora.createrss.rss(user name, text) saves the text as
// "/home/<name>/mytv/playlist.xml" (UTF-8 with byte-order mark) and redirects to
// "../Admin_mytv4.asp". The member's mytv folder must exist.
requirePanelLogin();
var userName = Session("UserName");
var rss = Server.CreateObject("velmora.createrss");
var failure = "";
var text = Request.Form("playlist");
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  // Demo convenience: a generated member site has no mytv folder yet; make it when the site exists.
  var fso = Server.CreateObject("Scripting.FileSystemObject");
  var site = Server.MapPath("/home/" + userName);
  if (fso.FolderExists(site) && !fso.FolderExists(site + "/mytv")) fso.CreateFolder(site + "/mytv");
  try {
    Session("playlist_saved", "1");
    rss.rss(userName, text);  // redirects on success
  } catch (e) {
    Session("playlist_saved", "");
    failure = "保存失败：" + e.description;
  }
}
if (text === undefined) {
  text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<playlist version=\"1\">\r\n  <trackList>\r\n" +
         "    <track><title>我的电视 第一集</title><location>1.flv</location></track>\r\n" +
         "  </trackList>\r\n</playlist>";
}
%>
<% pageHead("播放列表"); %>
<% if (failure !== "") { %><p class="error"><%= Server.HTMLEncode(failure) %></p><% } %>
<p>播放列表保存在您网站的 mytv 文件夹中。</p>
<form method="post" action="createrss.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><label for="playlist">播放列表内容</label><textarea name="playlist" id="playlist" rows="10"><%= Server.HTMLEncode(text) %></textarea></p>
<p><input type="submit" value="保存播放列表"></p>
</form>
<% pageFoot(); %>
