<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<%
function openDb() {
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open("driver={SQL Server};server=" + strSQLServer + ";UID=" + strSQLUser + ";PWD=" + strSQLPassword +
            ";database=" + strSQLDataBase);
  return conn;
}
function h(v) { return Server.HTMLEncode(v === null || v === undefined ? "" : String(v)); }
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"chklogin.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
// The member's mobile-site folder: wap.adminmanage.CreateSite makes "waphome/" + user name with its
// "upfile" folder, copies the files of the chosen mobile template ("wapTemplete/" + number) and
// writes index.asp, which sends visitors on to the shared mobile home page.
var manage = Server.CreateObject("wap.adminmanage");
var conn = openDb();
var done = "", failed = "";
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  var chosen = Request.Form("templeteid");
  if (!/^[0-9]+$/.test(chosen || "")) chosen = "1";
  var has = conn.Execute("select count(*) from wap_setting where userid=?", [Session("UserID")]);
  if (Number(has(0)) == 0) {
    conn.Execute("insert into wap_setting (userid, templeteid) values (?, ?)", [Session("UserID"), Number(chosen)]);
  } else {
    conn.Execute("update wap_setting set templeteid=? where userid=?", [Number(chosen), Session("UserID")]);
  }
  try {
    manage.CreateSite();
    done = "/waphome/" + userName + "/";
  } catch (e) {
    failed = e.message || String(e);
  }
}
var setting = conn.Execute("select templeteid from wap_setting where userid=?", [Session("UserID")]);
var current = setting.EOF ? "1" : String(setting("templeteid"));
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>创建手机网站 (adminmanage)</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 560px; margin: 40px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .body { padding: 14px; line-height: 1.8; }
.note { color: #666; }
.ok { color: #070; font-weight: bold; }
.bad { color: #c00; font-weight: bold; }
</style>
</head>
<body>
<div class="box">
<h1>创建手机网站 (adminmanage)</h1>
<div class="body">
<% if (done !== "") { %><p class="ok">手机网站目录已创建：<a href="<%= h(done) %>" target="_blank"><%= h(done) %></a></p><% } %>
<% if (failed !== "") { %><p class="bad">创建失败：<%= h(failed) %></p><% } %>
<p>会员：<b><%= h(userName) %></b></p>
<form method="post" action="adminmanage_site.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p>手机模板编号：<input type="text" name="templeteid" size="4" value="<%= h(current) %>">（wapTemplete/编号）</p>
<p><input type="submit" value="创建手机网站"></p>
</form>
<p class="note">再次创建时重新复制模板文件并重写 index.asp，upfile 中上传的文件保留。<a href="adminmanage_class.asp">栏目管理</a></p>
</div>
</div>
</body>
</html>
