<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<%
// Site generation: velmora.CreateWebSite.createWebSite builds and rebuilds the logged-in member's
// folder "home/<member>" from the member's template and the common set. The parts rebuilt are chosen
// by flags of this page's form, each "1" or absent:
//   c   menus, item pages, admin/folder.asp, const.asp, top.asp     js  common/init.js
//   cp  clear the folder and provision again                      f   full copy of the folders
//   ct  match the menu items' enable flags to the template's column pages first
//   menu, submenu  ids of the items whose pages are rebuilt, each followed by a comma ("3,7,")
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
var done = false;
// Generation is a POST of this page's form with the session's request token; the flags come with
// the form (a plain link with ?go=1 is refused through the error page and generates nothing).
var posted = Request.ServerVariables("REQUEST_METHOD") == "POST";
if (posted && Request.Form("go") == "1") {
  var site = Server.CreateObject("velmora.CreateWebSite");
  // The counter pictures' source and destination paths are written first when the member has a counter.
  site.createWebSite(strSQLServer, strSQLDataBase, strSQLUser, strSQLPassword, "Scripting.FileSystemObject");
  // The site settings the generation leaves to the panel (description, keywords, the home page's
  // text) are filled into the pages as Admin_create.ReplaceAllSymbol fills them.
  Server.CreateObject("velmora.SiteSettings").Fill();
  done = true;
}
function checked(flag, byDefault) {
  var v = Request.Form(flag);
  if (!posted) return byDefault ? " checked" : "";
  return v == "1" ? " checked" : "";
}
function text(name) {
  var v = Request.Form(name);
  return v === undefined ? "" : Server.HTMLEncode(v);
}
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>生成网站 (CreateWebSite)</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 560px; margin: 40px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .body { padding: 14px; line-height: 1.8; }
.note { color: #666; }
.ok { color: #070; font-weight: bold; }
</style>
</head>
<body>
<div class="box">
<h1>生成网站 (CreateWebSite)</h1>
<div class="body">
<% if (done) { %>
<p class="ok">网站已生成：<a href="/Home/<%= Server.URLEncode(userName) %>/index.asp" target="_blank">查看网站</a>
 · <a href="Admin_column.asp">栏目管理</a></p>
<% } %>
<p>会员目录：<b>home/<%= Server.HTMLEncode(userName) %></b></p>
<form method="post" action="CreateWebSite.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<input type="hidden" name="go" value="1">
<p><label><input type="checkbox" name="c" value="1"<%= checked("c", true) %>> 重建菜单、栏目页面和常量 (c)</label><br>
<label><input type="checkbox" name="js" value="1"<%= checked("js", true) %>> 重写 common/init.js (js)</label><br>
<label><input type="checkbox" name="cp" value="1"<%= checked("cp", false) %>> 清空后重新复制 (cp)</label><br>
<label><input type="checkbox" name="f" value="1"<%= checked("f", false) %>> 完整复制模板 (f)</label><br>
<label><input type="checkbox" name="ct" value="1"<%= checked("ct", false) %>> 按模板启用栏目 (ct)</label></p>
<p>只重建一级栏目：<input type="text" name="menu" size="12" value="<%= text("menu") %>">
 二级栏目：<input type="text" name="submenu" size="12" value="<%= text("submenu") %>"></p>
<p><input type="submit" value="生成网站"></p>
</form>
<p class="note">栏目编号后面各跟一个逗号，例如 3,7, ；留空表示全部栏目。</p>
</div>
</div>
</body>
</html>
