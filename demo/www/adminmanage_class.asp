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
// Classes of the member's mobile site. wap.adminmanage.AdminClass_DoAction creates a class when the
// form's button is "新建", saves an edit when it is "保存" (the class id in the query string), and
// deletes the class with its content items for "?act=del&id=". It writes nothing itself.
// Every change is a POST of this page's forms with the session's request token; a plain link, or
// a form from elsewhere, is refused through the error page.
var manage = Server.CreateObject("wap.adminmanage");
var tokenField = Server.CreateObject("velmora.RequestToken").Field();
var acted = Request.Form("submit") !== undefined || Request.QueryString("act") == "del";
manage.AdminClass_DoAction();
var conn = openDb();
var kinds = ["单页内容", "新闻列表", "产品展示", "留言板", "直拨电话", "外部链接", "图铃下载", "分类目录"];
var classes = conn.Execute("select id, type, classname, sortid, icon, parentid, mark from wap_classes " +
                           "where userid=? order by parentid, sortid, id", [Session("UserID")]);
var parents = conn.Execute("select id, classname from wap_classes where userid=? order by sortid, id",
                           [Session("UserID")]);
var mobile = "/wap/index.asp?userid=" + Server.URLEncode(String(Session("UserID"))) + "&username=" +
             Server.URLEncode(String(userName)) + "&siteid=" + Server.URLEncode(String(Session("WebSiteID") || ""));
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>手机网站栏目 (adminmanage)</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 820px; margin: 40px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .body { padding: 14px; line-height: 1.8; }
table { border-collapse: collapse; width: 100%; }
td, th { border: 1px solid #c8d6e8; padding: 2px 6px; text-align: left; }
.note { color: #666; }
.ok { color: #070; font-weight: bold; }
</style>
</head>
<body>
<div class="box">
<h1>手机网站栏目 (adminmanage)</h1>
<div class="body">
<% if (acted) { %><p class="ok">已处理。(名称为空的栏目不会保存。)</p><% } %>
<p>会员：<b><%= h(userName) %></b>　<a href="<%= h(mobile) %>" target="_blank">查看手机网站</a>　<a href="adminmanage_site.asp">创建手机网站目录</a></p>
<table>
<tr><th>编号</th><th>上级</th><th>类型</th><th>名称 / 排序 / 图标 / 链接</th><th></th></tr>
<% while (!classes.EOF) { %>
<tr>
<td><%= h(classes("id")) %></td>
<td><%= h(classes("parentid")) %></td>
<td><%= h(kinds[Number(classes("type"))] || classes("type")) %></td>
<td><form method="post" action="adminmanage_class.asp?id=<%= h(classes("id")) %>" style="margin:0"><%= tokenField %>
<input type="text" name="edtclassname" size="12" value="<%= h(classes("classname")) %>">
<input type="text" name="edtsortid" size="3" value="<%= h(classes("sortid")) %>">
<input type="text" name="txticon" size="12" value="<%= h(classes("icon")) %>">
<input type="text" name="mark" size="18" value="<%= h(classes("mark")) %>">
<input type="submit" name="submit" value="保存"></form></td>
<td><form method="post" action="adminmanage_class.asp?act=del&amp;id=<%= h(classes("id")) %>" style="margin:0" onsubmit="return confirm('删除栏目和栏目内容？')"><%= tokenField %><input type="submit" value="删除"></form></td>
</tr>
<% classes.MoveNext(); } %>
</table>
<h2 style="font-size:13px">新建栏目</h2>
<form method="post" action="adminmanage_class.asp"><%= tokenField %>
<p>名称：<input type="text" name="classname" size="16">
类型：<select name="type"><% for (var k = 0; k < kinds.length; k++) { %><option value="<%= k %>"><%= k %> <%= kinds[k] %></option><% } %></select>
排序：<input type="text" name="sortid" size="3" value="0"></p>
<p>上级栏目：<select name="ClassID"><option value="0">（顶级）</option><% while (!parents.EOF) { %><option value="<%= h(parents("id")) %>"><%= h(parents("classname")) %></option><% parents.MoveNext(); } %></select>
图标：<input type="text" name="txticon" size="16">
链接：<input type="text" name="mark" size="24"></p>
<p><input type="submit" name="submit" value="新建"></p>
</form>
<p class="note">删除栏目时删除它的内容，下级栏目保留。分类目录（类型 7）只在有下级栏目时显示。</p>
</div>
</div>
</body>
</html>
