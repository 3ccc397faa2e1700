<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// The page createrss sends the member to after saving the playlist.
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>播放列表已保存</title>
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
<h1>播放列表已保存</h1>
<div class="body">
<p class="ok">播放列表已保存。</p>
<p><a href="/home/<%= Server.URLEncode(userName) %>/mytv/playlist.xml">查看 playlist.xml</a> | <a href="createrss.asp">返回</a></p>
</div>
</div>
</body>
</html>
