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
  var action = formText("action");
  if (action == "remove") {
    message = content.Remove(kind, formText("id"));
    if (message === "") done = "已删除，网站的页面已更新。";
  } else if (action == "edit") {
    message = content.Edit(kind, formText("id"));
    if (message === "") done = "已修改，电脑版和手机版网站都已更新。";
  } else if (action == "hide" || action == "show") {
    message = action == "hide" ? content.Hide(kind, formText("id")) : content.Show(kind, formText("id"));
    if (message === "") done = action == "hide" ? "已隐藏，两个版本的网站都不再显示这一项。" : "已重新显示。";
  } else if (action == "up" || action == "down") {
    message = content.Move(kind, formText("id"), action);
    if (message === "") done = "顺序已调整，网站的页面已更新。";
  } else {
    message = content.Add(kind);
    if (message === "") done = "已保存，电脑版和手机版网站都已显示。";
  }
}
var items = content.Items(kind);
// The item being edited (?edit=id): its title and text back in the form as typed.
var editId = queryText("edit"), editing = null;
for (var scan = content.Items(kind); editId !== "" && scan && !scan.EOF; scan.MoveNext()) {
  if (String(scan("id")) == editId) editing = { title: content.TypedText(scan("title")), text: content.TypedText(scan("text")) };
}
function itemForm(id, name, label, confirmText) {
  return "<form class=\"inline\" method=\"post\" action=\"" + self + "\">" + tokenField() +
         "<input type=\"hidden\" name=\"action\" value=\"" + name + "\"><input type=\"hidden\" name=\"id\" value=\"" + id + "\">" +
         "<input type=\"submit\" value=\"" + label + "\"" + (confirmText ? " onclick=\"return confirm('" + confirmText + "');\"" : "") + "></form> ";
}
pageHead(kind == "news" ? "新闻管理" : "产品管理");
if (done !== "") { %><p class="ok" id="done"><%= done %></p><% } else { showMessage(message, false); } %>
<p><a href="Admin_content.asp?kind=product<%= memberId === "" ? "" : "&amp;m_id=" + u(memberId) %>">产品</a> ·
<a href="Admin_content.asp?kind=news<%= memberId === "" ? "" : "&amp;m_id=" + u(memberId) %>">新闻</a></p>
<form method="post" action="<%= self %>" enctype="multipart/form-data" id="add"><%= tokenField() %>
<input type="hidden" name="action" value="<%= editing ? "edit" : "add" %>"><% if (editing) { %><input type="hidden" name="id" value="<%= h(editId) %>"><% } %>
<p><label for="f-title">标题</label> <input type="text" id="f-title" name="title" size="50" maxlength="200" value="<%= editing ? h(editing.title) : "" %>"></p>
<p><label for="f-text">内容</label><br><textarea id="f-text" name="text" rows="8" cols="70"><%= editing ? h(editing.text) : "" %></textarea></p>
<% if (kind == "product") { %><p><label for="f-picture"><%= editing ? "换一张图片（不选则保留原图）" : "图片" %>（JPEG、PNG、GIF、WebP，不超过 1 MB）</label> <input type="file" id="f-picture" name="picture" accept="image/*"></p><% } %>
<p><input type="submit" value="<%= editing ? "保存修改" : "添加" %>"><% if (editing) { %> <a href="<%= self %>">取消</a><% } %></p>
</form>
<table id="items">
<tr><th>标题</th><th>图片</th><th>时间</th><th>状态</th><th></th></tr>
<% while (items && !items.EOF) {
     var iid = String(items("id")), hidden = Number(items("hidden")) != 0; %>
<tr class="item" data-id="<%= iid %>" data-hidden="<%= hidden ? 1 : 0 %>"><td><%= h(content.TypedText(items("title"))) %></td>
<td><% if (String(items("picture")) !== "") { %><img src="<%= h(items("picture")) %>" alt="" width="60"><% } %></td>
<td><%= h(dateText(items("addtime"))) %></td>
<td><%= hidden ? "已隐藏" : "显示中" %></td>
<td><a href="<%= self %>&amp;edit=<%= iid %>">编辑</a> <%= itemForm(iid, "up", "上移") %><%= itemForm(iid, "down", "下移") %><%= itemForm(iid, hidden ? "show" : "hide", hidden ? "显示" : "隐藏") %><%= itemForm(iid, "remove", "删除", "删除这一项？") %></td></tr>
<% items.MoveNext(); } %>
</table>
<% pageFoot(); %>
