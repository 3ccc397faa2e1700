<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The content of a site ("m_id"; a member without it works on its own site), entered once for the
// desktop and the mobile site: products, news, jobs, single content pages and downloads (?kind=).
// velmora.SiteContent keeps them in the mobile tables and writes the desktop pages products/,
// news/, jobs/, pages/ and downloads/ again after every change. A product may carry a picture, a
// download carries its file (velmora.Upload's checks: type from the bytes, size, the site's space).
requirePanelLogin();
var content = Server.CreateObject("velmora.SiteContent");
var kinds = [["product", "产品", "产品管理"], ["news", "新闻", "新闻管理"], ["job", "招聘", "招聘管理"],
             ["page", "内容页面", "内容页面管理"], ["download", "下载", "下载管理"]];
var kind = "product", kindTitle = kinds[0][2];
for (var k = 0; k < kinds.length; k++) if (queryText("kind") == kinds[k][0]) { kind = kinds[k][0]; kindTitle = kinds[k][2]; }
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
pageHead(kindTitle);
if (done !== "") { %><p class="ok" id="done"><%= done %></p><% } else { showMessage(message, false); } %>
<p id="kinds"><% for (var k = 0; k < kinds.length; k++) { %><%= k > 0 ? " · " : "" %><a href="Admin_content.asp?kind=<%= kinds[k][0] %><%= memberId === "" ? "" : "&amp;m_id=" + u(memberId) %>"><%= kinds[k][1] %></a><% } %></p>
<form method="post" action="<%= self %>" enctype="multipart/form-data" id="add"><%= tokenField() %>
<input type="hidden" name="action" value="<%= editing ? "edit" : "add" %>"><% if (editing) { %><input type="hidden" name="id" value="<%= h(editId) %>"><% } %>
<p><label for="f-title">标题</label> <input type="text" id="f-title" name="title" size="50" maxlength="200" value="<%= editing ? h(editing.title) : "" %>"></p>
<% if (kind != "download") { %><p><label for="f-text">内容</label><br><textarea id="f-text" name="text" rows="8" cols="70"><%= editing ? h(editing.text) : "" %></textarea></p><% } %>
<% if (kind == "download") { %><p><label for="f-file"><%= editing ? "换一个文件（不选则保留原文件）" : "文件" %>（图片、PDF、ZIP、纯文本或 Office 文档，不超过 8 MB）</label> <input type="file" id="f-file" name="file"></p><% } %>
<% if (kind == "product") { %><p><label for="f-picture"><%= editing ? "换一张图片（不选则保留原图）" : "图片" %>（JPEG、PNG、GIF、WebP，不超过 1 MB）</label> <input type="file" id="f-picture" name="picture" accept="image/*"></p><% } %>
<p><input type="submit" value="<%= editing ? "保存修改" : "添加" %>"><% if (editing) { %> <a href="<%= self %>">取消</a><% } %></p>
</form>
<table id="items">
<tr><th>标题</th><th><%= kind == "download" ? "文件" : "图片" %></th><th>时间</th><th>状态</th><th></th></tr>
<% while (items && !items.EOF) {
     var iid = String(items("id")), hidden = Number(items("hidden")) != 0; %>
<tr class="item" data-id="<%= iid %>" data-hidden="<%= hidden ? 1 : 0 %>"><td><%= h(content.TypedText(items("title"))) %></td>
<td><% if (String(items("picture")) !== "") { %><img src="<%= h(items("picture")) %>" alt="" width="60"><% } else if (String(items("file")) !== "") { %><a href="/downloadfile/<%= h(items("file")) %>"><%= h(items("file")) %></a> (<%= Number(items("filesize")) %> 字节)<% } %></td>
<td><%= h(dateText(items("addtime"))) %></td>
<td><%= hidden ? "已隐藏" : "显示中" %></td>
<td><a href="<%= self %>&amp;edit=<%= iid %>">编辑</a> <%= itemForm(iid, "up", "上移") %><%= itemForm(iid, "down", "下移") %><%= itemForm(iid, hidden ? "show" : "hide", hidden ? "显示" : "隐藏") %><%= itemForm(iid, "remove", "删除", "删除这一项？") %></td></tr>
<% items.MoveNext(); } %>
</table>
<% pageFoot(); %>
