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
// A member's term, with the charge. velmora.admin_userinfo1.userinfo1(id) changes the term when the
// query string says action=save (every whole year added costs the yearly price, booked to the member
// with its agent as maker), then leaves the member's row of the view v_member_agent open; this page
// reads it through the component's property "Recordset".
requireLevel(2);
var id = Request.QueryString("id") || "0";
var info = Server.CreateObject("velmora.admin_userinfo1");
info.userinfo1(id);                    // on a refusal the page ends here with the error page
var rs = info.Recordset;
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>使用期限 (admin_userinfo1)</title>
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
<h1>使用期限 (admin_userinfo1)</h1>
<div class="body">
<% if (rs.EOF) { %><p class="bad">没有这个会员。</p><% } else { %>
<% if (Request.QueryString("action") == "save") { %><p class="ok">使用期限已设置。</p><% } %>
<table>
<tr><th>会员</th><td><%= h(rs("m_name")) %></td><th>代理</th><td><%= h(rs("agent_name")) %></td></tr>
<tr><th>余额</th><td><%= h(rs("m_money")) %></td><th>年费</th><td><%= h(rs("m_webprice")) %></td></tr>
<tr><th>注册</th><td><%= h(rs("m_regdate")) %></td><th>到期</th><td><%= h(rs("m_expire")) %></td></tr>
</table>
<% var expire = String(rs("m_expire")).split(" ")[0].split("-"); %>
<form method="post" action="admin_userinfo1.asp?action=save&id=<%= h(id) %>"><%= Server.CreateObject("velmora.RequestToken").Field() %><%= Server.CreateObject("velmora.OnceKey").Field() %>
<input type="hidden" name="oldexpire" value="<%= h(rs("m_expire")) %>">
<input type="hidden" name="hidMoney" value="<%= h(rs("m_money")) %>">
<input type="hidden" name="hidAgent" value="<%= h(rs("m_AgentName")) %>">
<p>新的到期日：<input type="text" name="year" size="4" value="<%= Number(expire[0]) + 1 %>"> 年
<input type="text" name="month" size="2" value="<%= Number(expire[1]) %>"> 月
<input type="text" name="day" size="2" value="<%= Number(expire[2]) %>"> 日</p>
<p>每年价格：<input type="text" name="txtWebPrice" size="8" value="<%= h(rs("m_webprice")) %>"> 元</p>
<p><input type="submit" value="设置使用期限"></p>
</form>
<p class="note">每满 365 天收一年的费用，从会员余额扣除（有代理的会员记入账单）。期限不能比原来的早。</p>
<% } %>
<p class="note"><a href="Admin_manager.asp">控制面板首页</a> · <a href="chklogin.asp">登录</a> · <a href="chklogin.asp?action=logout">退出</a></p>
</div>
</div>
</body>
</html>
