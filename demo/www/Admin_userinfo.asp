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
// An agent's price for a member's website. The bounds are this page's own: not below the agent's own
// yearly price, not above ten times it. Out of bounds, velmora.Admin_userinfo.priceyz(lowest) or
// priceyz1(highest) ends the page with the refusal on the error page.
requireLevel(2);
var id = Request.QueryString("id") || "0";
var bounds = Server.CreateObject("velmora.Admin_userinfo");
var conn = openDb();
// Only the administrator, or the member's own agent, may set the member's price.
var uid = Number(Session("UserID")), code = Number(Session("UserCode"));
var allowed = conn.Execute("select count(*) as n from member where id=? and (m_AgentName=? or ?>=6)", [id, uid, code]);
if (Number(allowed("n")) == 0) {
  conn.Close();
  Response.Redirect("error.asp?msg=" + Server.URLEncode("对不起，您无权管理该账号！"));
}
var member = conn.Execute("select m_name, m_webprice, m_AgentName from member where id=?", [id]);
var saved = false;
if (!member.EOF) {
  var agent = conn.Execute("select m_webprice from member where id=?", [member("m_AgentName")]);
  var lowest = agent.EOF ? 0 : Number(agent("m_webprice"));
  var highest = lowest > 0 ? lowest * 10 : 100000;
  var price = Request.Form("price");
  if (price !== undefined) {
    // A price as typed: digits with at most the four decimals that the column holds (the form shows
    // the stored price and must take it back); anything else gets a clear message.
    if (!/^ *[0-9]{1,12}(\.[0-9]{1,4})? *$/.test(String(price))) {
      Response.Redirect("error.asp?msg=" + Server.URLEncode(
          "<strong><font color=red>价格填写有误：请只填写数字，最多四位小数，例如 100 或 99.5000。</font></strong><br>"));
    }
    if (!(Number(price) >= lowest)) bounds.priceyz(lowest);
    if (Number(price) > highest) bounds.priceyz1(highest);
    // A page's number reaches the embedded database as a plain number, while its MONEY columns hold
    // whole ten-thousandths: the statement scales it.
    conn.Execute("update member set m_webprice=round(? * 10000) where id=?", [Number(price), id]);
    member = conn.Execute("select m_name, m_webprice, m_AgentName from member where id=?", [id]);
    saved = true;
  }
}
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>代理价格 (Admin_userinfo)</title>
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
<h1>代理价格 (Admin_userinfo)</h1>
<div class="body">
<% if (member.EOF) { %><p class="bad">没有这个会员。</p><% } else { %>
<% if (saved) { %><p class="ok">价格已保存。</p><% } %>
<form method="post" action="Admin_userinfo.asp?id=<%= h(id) %>"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p>会员 <b><%= h(member("m_name")) %></b> 的每年价格：<input type="text" name="price" size="8" value="<%= h(member("m_webprice")) %>"> 元</p>
<p class="note">允许范围：<%= lowest %> 至 <%= highest %> 元。</p>
<p><input type="submit" value="保存"></p>
</form>
<% } conn.Close(); %>
<p class="note"><a href="Admin_manager.asp">控制面板首页</a> · <a href="chklogin.asp">登录</a> · <a href="chklogin.asp?action=logout">退出</a></p>
</div>
</div>
</body>
</html>
