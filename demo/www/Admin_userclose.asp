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
function requireLevel(n) {
  if (Session("UserID") === undefined || Number(Session("UserCode") || 0) < n) {
    Response.Write(Session("UserID") === undefined
                   ? "<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>"
                   : "<p>您的账号无权使用本页。<a href=\"index.asp\">返回控制面板首页</a>。(Your account may not use this page.)</p>");
    Response.End();
  }
}
%>
<%
// The sweep over expired members. Creating velmora.Admin_userclose does all the work when the query
// string carries cz ("close", "kill", "killbf"): it checks that the request comes from a page of this
// server and that the session is a system administrator's, then ends the page with its message on the
// error page. Without cz this page only offers the three sweeps.
// The sweeps are POSTs of this page's forms carrying the session's request token; a plain link to
// "?cz=kill" is refused through the error page and changes nothing.
if (Request.QueryString("cz") !== undefined) Server.CreateObject("velmora.Admin_userclose");
var tokenField = Server.CreateObject("velmora.RequestToken").Field();
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>过期会员处理 (Admin_userclose)</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 640px; margin: 40px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .body { padding: 14px; line-height: 1.8; }
table { border-collapse: collapse; width: 100%; }
td, th { border: 1px solid #c8d6e8; padding: 2px 6px; text-align: left; }
.note { color: #666; }
.ok { color: #070; font-weight: bold; }
.bad { color: #c00; font-weight: bold; }
</style>
</head>
<body>
<div class="box">
<h1>过期会员处理 (Admin_userclose)</h1>
<div class="body">
<ul>
<li><form method="post" action="Admin_userclose.asp?cz=close" style="display:inline" onsubmit="return confirm('确认封杀全部过期用户吗');"><%= tokenField %>原因：<input type="text" name="reason" maxlength="200" size="20"> <input type="submit" value="封杀全部过期用户"></form>（close：换上 Home/close.asp，m_lock=1）</li>
<li><form method="post" action="Admin_userclose.asp?cz=kill" style="display:inline" onsubmit="return confirm('确认删除全部已封杀的过期用户吗');"><%= tokenField %><input type="submit" value="删除已封杀的过期用户"></form>（kill：连同语言版本）</li>
<li><form method="post" action="Admin_userclose.asp?cz=killbf" style="display:inline" onsubmit="return confirm('确认删除过期 30 天以上的已封杀用户吗');"><%= tokenField %><input type="submit" value="删除过期 30 天以上的已封杀用户"></form>（killbf）</li>
</ul>
<p class="note">只限系统管理员，并且只接受从本站页面点击的请求。</p>
<p class="note"><a href="Admin_manager.asp">控制面板首页</a> · <a href="chklogin.asp">登录</a> · <a href="chklogin.asp?action=logout">退出</a></p>
</div>
</div>
</body>
</html>
