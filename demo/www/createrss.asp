<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// Playlist page of the mytv section: velmora.createrss.rss(user name, text) saves the text as
// "/home/<name>/mytv/playlist.xml" (UTF-8 with byte-order mark) and redirects to
// "../Admin_mytv4.asp". The member's mytv folder must exist.
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
var rss = Server.CreateObject("velmora.createrss");
var failure = "";
var text = Request.Form("playlist");
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  // Demo convenience: a generated member site has no mytv folder yet; make it when the site exists.
  var fso = Server.CreateObject("Scripting.FileSystemObject");
  var site = Server.MapPath("/home/" + userName);
  if (fso.FolderExists(site) && !fso.FolderExists(site + "/mytv")) fso.CreateFolder(site + "/mytv");
  try {
    rss.rss(userName, text);  // redirects on success
  } catch (e) {
    failure = "保存失败：" + e.description;
  }
}
if (text === undefined) {
  text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<playlist version=\"1\">\r\n  <trackList>\r\n" +
         "    <track><title>我的电视 第一集</title><location>1.flv</location></track>\r\n" +
         "  </trackList>\r\n</playlist>";
}
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>播放列表 (createrss)</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 560px; margin: 40px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .body { padding: 14px; line-height: 1.8; }
.note { color: #666; }
.ok { color: #070; font-weight: bold; }
.bad { color: #c00; font-weight: bold; }
textarea { width: 100%; }
</style>
</head>
<body>
<div class="box">
<h1>播放列表 (createrss)</h1>
<div class="body">
<% if (failure !== "") { %><p class="bad"><%= Server.HTMLEncode(failure) %></p><% } %>
<p>保存到：<b>/home/<%= Server.HTMLEncode(userName) %>/mytv/playlist.xml</b></p>
<form method="post" action="createrss.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><textarea name="playlist" rows="10"><%= Server.HTMLEncode(text) %></textarea></p>
<p><input type="submit" value="保存播放列表"></p>
</form>
</div>
</div>
</body>
</html>
