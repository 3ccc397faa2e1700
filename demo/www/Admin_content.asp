<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Products and news of a site ("m_id"; a member without it works on its own site), entered once for
// the desktop and the mobile site: velmora.SiteContent keeps them in the mobile tables and writes the
// desktop pages products/ and news/ again after every change. A product may carry a picture
// (velmora.Upload's checks: type from the bytes, size, the site's space).
requirePanelLogin();
var content = Server.CreateObject("velmora.SiteContent");
var kind = queryText("kind") == "news" ? "news" : "product";
var memberId = queryText("m_id");
var self = "Admin_content.asp?kind=" + kind + (memberId === "" ? "" : "&amp;m_id=" + u(memberId));
var message = "", done = "";
if (posted()) {
  if (formText("action") == "remove") {
    message = content.Remove(kind, formText("id"));
    if (message === "") done = "已删除，网站的页面已更新。";
  } else {
    message = content.Add(kind);
    if (message === "") done = "已保存，电脑版和手机版网站都已显示。";
  }
}
var items = content.Items(kind);
pageHead(kind == "news" ? "新闻管理" : "产品管理");
if (done !== "") { %><p class="ok" id="done"><%= done %></p><% } else { showMessage(message, false); } %>
<p><a href="Admin_content.asp?kind=product<%= memberId === "" ? "" : "&amp;m_id=" + u(memberId) %>">产品</a> ·
<a href="Admin_content.asp?kind=news<%= memberId === "" ? "" : "&amp;m_id=" + u(memberId) %>">新闻</a></p>
<form method="post" action="<%= self %>" enctype="multipart/form-data" id="add"><%= tokenField() %>
<input type="hidden" name="action" value="add">
<p><label for="f-title">标题</label> <input type="text" id="f-title" name="title" size="50" maxlength="200"></p>
<p><label for="f-text">内容</label><br><textarea id="f-text" name="text" rows="8" cols="70"></textarea></p>
<% if (kind == "product") { %><p><label for="f-picture">图片（JPEG、PNG、GIF、WebP，不超过 1 MB）</label> <input type="file" id="f-picture" name="picture" accept="image/*"></p><% } %>
<p><input type="submit" value="添加"></p>
</form>
<table id="items">
<tr><th>标题</th><th>图片</th><th>时间</th><th></th></tr>
<% while (items && !items.EOF) { %>
<tr class="item" data-id="<%= items("id") %>"><td><%= h(items("title")) %></td>
<td><% if (String(items("picture")) !== "") { %><img src="<%= h(items("picture")) %>" alt="" width="60"><% } %></td>
<td><%= h(dateText(items("addtime"))) %></td>
<td><form class="inline" method="post" action="<%= self %>"><%= tokenField() %><input type="hidden" name="action" value="remove"><input type="hidden" name="id" value="<%= items("id") %>"><input type="submit" value="删除" onclick="return confirm('删除这一项？');"></form></td></tr>
<% items.MoveNext(); } %>
</table>
<% pageFoot(); %>
