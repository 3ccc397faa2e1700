<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The control panel's home after login: the figures of the account's level from velmora.Dashboard
// (the administrator's whole installation, an agent's own members, a member's own site), the latest
// bookings, and for a member its site, term and balance, with a notice when the site is locked.
requirePanelLogin();
var userId = Session("UserID");
var userName = String(Session("UserName"));
var level = panelLevel();
var webSiteId = Session("WebSiteID");
var board = Server.CreateObject("velmora.Dashboard");
// A member renews its own term (one year, from its balance, by the term page's charge), keeps its
// contact details and chooses whether the daily run renews it by itself.
var renewMessage = "", renewed = false, contactMessage = "";
if (level < 2 && Request.ServerVariables("REQUEST_METHOD") == "POST") {
  if (Request.Form("renew") == "1") {
    renewMessage = Server.CreateObject("velmora.OwnRenewal").Renew();
    renewed = renewMessage === "";
  } else if (Request.Form("contact") == "1") {
    var contact = Server.CreateObject("velmora.ContactDetails");
    contactMessage = contact.Save(userId);
    if (contactMessage === "") contact.SetAutoRenew(userId, Request.Form("autorenew") == "1" ? 1 : 0);
  }
}

var conn = panelDb();
var me = conn.Execute("select m_name, m_expire, m_money, m_lock, m_webprice, m_email, m_phone, m_autorenew, " +
                      "datediff(d, getdate(), m_expire) as days_left from member where id=?", [userId]);
pageHead(level >= 6 ? "系统管理员首页" : level >= 2 ? "代理商首页" : "会员首页");
%>
<p id="welcome">您好，<strong><%= h(userName) %></strong>（<%= levelName(level) %>）</p>
<% if (level >= 2) { %>
<table class="figures" id="figures">
<tr><th>会员</th><td id="count-members"><%= board.Members %></td></tr>
<% if (level >= 6) { %><tr><th>代理商</th><td id="count-agents"><%= board.Agents %></td></tr><% } %>
<tr><th>网站</th><td id="count-sites"><%= board.Sites %></td></tr>
<tr><th>30天内到期的会员</th><td id="count-ending"><%= board.EndingSoon %></td></tr>
<tr><th><%= level >= 6 ? "全部账号余额合计" : "我的余额" %></th><td id="balance"><%= h(money(board.Balance)) %> 元</td></tr>
</table>
<h2>30天内到期的会员</h2>
<table id="ending">
<tr><th>会员</th><th>到期</th><th>余额</th><th>年费</th></tr>
<% var ending = board.Ending(); while (!ending.EOF) { %>
<tr><td><a href="admin_userinfo1.asp?id=<%= ending("id") %>"><%= h(ending("m_name")) %></a></td>
<td><%= h(dateText(ending("m_expire"))) %></td><td><%= h(money(ending("m_money"))) %></td><td><%= h(money(ending("m_webprice"))) %></td></tr>
<% ending.MoveNext(); } %>
</table>
<% } else { %>
<% if (!me.EOF && (Number(me("m_lock")) != 0 || Number(me("days_left")) < 0)) { %>
<p class="error" id="locked-notice"><% if (Number(me("m_lock")) != 0) { %>您的网站已被封闭，访客暂时无法访问。<% } %>
<% if (Number(me("days_left")) < 0) { %>您的使用期限已于 <%= h(dateText(me("m_expire"))) %> 到期。<% } %>
请充值并续期，或与您的服务商联系。</p>
<% } %>
<table class="figures" id="figures">
<tr><th>使用期限至</th><td id="term-end"><%= me.EOF ? "" : h(dateText(me("m_expire"))) %></td></tr>
<tr><th>我的余额</th><td id="balance"><%= h(money(board.Balance)) %> 元</td></tr>
<tr><th>年费</th><td><%= me.EOF ? "" : h(money(me("m_webprice"))) %> 元</td></tr>
</table>
<% if (renewed) { %><p class="ok" id="renewed">已续期一年，新的使用期限至 <%= h(dateText(me("m_expire"))) %>。</p><% } else { showMessage(renewMessage, false); } %>
<% if (!me.EOF && Number(me("m_money")) >= Number(me("m_webprice"))) { %>
<form method="post" action="index.asp" id="renew"><%= tokenField() %><input type="hidden" name="renew" value="1">
<input type="submit" value="从余额续期一年（<%= h(money(me("m_webprice"))) %> 元）"></form>
<% } %>
<h2>联系方式</h2>
<% showMessage(contactMessage, false); %>
<form method="post" action="index.asp" id="contact"><%= tokenField() %><input type="hidden" name="contact" value="1">
<label for="f-email">电子邮件</label> <input type="email" id="f-email" name="email" value="<%= me.EOF ? "" : h(me("m_email")) %>">
<label for="f-phone">电话</label> <input type="tel" id="f-phone" name="phone" value="<%= me.EOF ? "" : h(me("m_phone")) %>">
<label><input type="checkbox" name="autorenew" value="1"<%= !me.EOF && Number(me("m_autorenew")) == 1 ? " checked" : "" %>> 到期时自动从余额续期</label>
<input type="submit" value="保存"></form>
<h2>我的网站</h2>
<ul id="sites">
<li><a href="Home/<%= h(userName) %>/index.asp" id="own-site">我的网站 <%= h(userName) %></a></li>
<%
var editions = conn.Execute("select m_name from member where m_name in (?, ?, ?, ?) order by id",
                            [userName + "_Big5", userName + "_Eng", userName + "_Kor", userName + "_Jap"]);
while (!editions.EOF) { %>
<li><a href="Home/<%= h(editions("m_name")) %>/index.asp">语言版本 <%= h(editions("m_name")) %></a></li>
<% editions.MoveNext(); } %>
<li><a href="wap/index.asp?userid=<%= u(userId) %>&amp;username=<%= u(userName) %>&amp;siteid=<%= u(webSiteId) %>" id="own-wap">我的手机网站</a></li>
</ul>
<% } %>
<h2>最近的账单</h2>
<table id="bookings">
<tr><th>账号</th><th>金额</th><th>类型</th><th>备注</th><th>时间</th></tr>
<% var bookings = board.Bookings(); while (!bookings.EOF) { %>
<tr><td><%= h(bookings("m_name")) %></td><td><%= h(money(bookings("b_money"))) %></td><td><%= h(bookings("b_type")) %></td>
<td><%= h(bookings("b_note")) %></td><td><%= h(bookings("b_time")) %></td></tr>
<% bookings.MoveNext(); } conn.Close(); %>
</table>
<% pageFoot(); %>
