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
// Manual bookings. velmora.Admin_bankadd.bankadd(Session("UserID")) books what the form asks for when
// the query string says action=save: a deposit or refund moves the amount from the operator's balance
// to the member's, a deduction takes it from the member. It answers with a script alert, or ends the
// page with a refusal on the error page.
requireLevel(2);
var bank = Server.CreateObject("velmora.Admin_bankadd");
bank.bankadd(Session("UserID"));
var conn = openDb();
var admin = Number(Session("UserCode")) >= 6;
var me = conn.Execute("select m_money from member where id=?", [Session("UserID")]);
var members = admin ? conn.Execute("select id, m_name from member where id<>? order by id", [Session("UserID")])
                    : conn.Execute("select id, m_name from member where m_AgentName=? order by id", [Session("UserID")]);
var ledger = conn.Execute("select top 10 m_id, b_adminid, b_money, b_type, b_note, b_time from bank " +
                          "where m_id=? or b_adminid=? order by id desc", [Session("UserID"), Session("UserID")]);
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>账单 (Admin_bankadd)</title>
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
<h1>账单 (Admin_bankadd)</h1>
<div class="body">
<p>我的余额：<b><%= me.EOF ? "" : h(me("m_money")) %></b> 元</p>
<form method="post" action="Admin_bankadd.asp?action=save"><%= Server.CreateObject("velmora.RequestToken").Field() %><%= Server.CreateObject("velmora.OnceKey").Field() %>
<p>会员：<select name="selMember"><% while (!members.EOF) { %><option value="<%= members("id") %>"<%= String(members("id")) == String(Request.QueryString("id")) ? " selected" : "" %>><%= h(members("m_name")) %></option><% members.MoveNext(); } %></select>
类型：<select name="selType"><option>入账</option><option>退款</option><option>扣款</option></select></p>
<p>金额：<input type="text" name="txtMoney" size="8"> 元　备注：<input type="text" name="txtNote" size="24"></p>
<p><input type="submit" value="添加账单"></p>
</form>
<table>
<tr><th>账号</th><th>经办</th><th>金额</th><th>类型</th><th>备注</th><th>时间</th></tr>
<% while (!ledger.EOF) { %>
<tr><td><%= ledger("m_id") %></td><td><%= ledger("b_adminid") %></td><td><%= h(ledger("b_money")) %></td>
<td><%= h(ledger("b_type")) %></td><td><%= h(ledger("b_note")) %></td><td><%= h(ledger("b_time")) %></td></tr>
<% ledger.MoveNext(); } conn.Close(); %>
</table>
<p class="note">余额不足时不能入账、退款或扣款。</p>
<p class="note"><a href="Admin_manager.asp">控制面板首页</a> · <a href="chklogin.asp">登录</a> · <a href="chklogin.asp?action=logout">退出</a></p>
</div>
</div>
</body>
</html>
