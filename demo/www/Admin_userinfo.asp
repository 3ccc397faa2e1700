<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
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
    // The price goes to the column as the text typed, exactly, with its audit row.
    bounds.SavePrice(id, String(price));
    member = conn.Execute("select m_name, m_webprice, m_AgentName from member where id=?", [id]);
    saved = true;
  }
}
%>
<% pageHead("代理价格"); %>
<% if (member.EOF) { %><p class="error">没有这个会员。</p><% } else { %>
<% if (saved) { %><p class="ok" role="status" id="message">会员 <%= h(member("m_name")) %> 的每年价格已改为 <%= h(member("m_webprice")) %> 元。</p><% } %>
<form method="post" action="Admin_userinfo.asp?id=<%= h(id) %>"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p>会员：<b><%= h(member("m_name")) %></b></p>
<p><label for="price">每年价格（元）</label><input type="text" name="price" id="price" size="8" inputmode="decimal" value="<%= h(member("m_webprice")) %>"></p>
<p class="note">允许范围：<%= lowest %> 至 <%= highest %> 元。</p>
<p><input type="submit" value="保存"></p>
</form>
<% } conn.Close(); %>
<% pageFoot(); %>
