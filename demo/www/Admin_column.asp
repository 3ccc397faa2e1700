<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Column administration (栏目管理): the columns of a member's site, velmora.MemberColumns. A member
// works on its own site; an agent names one of its members with ?m_id=, the administrator any member
// (with ?m_id=, or by working on the member with ?userid=&username=&siteid=). Every change is a POST
// of one of this page's forms with the session's token; a refusal goes to the error page and changes
// nothing. After each change the component regenerates the site, so the change shows at once.
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  // Links from a member's own pages (which run sandboxed, in an origin of their own) arrive without
  // the panel's session cookie; the same address opened from this page carries it again.
  pageHead("请登录");
  Response.Write("<p>请先<a href=\"" + h(loginAddress()) + "\">登录控制面板</a>。</p>" +
                 "<p>已经登录了？<a href=\"" + h(currentPath()) + "\" id=\"again\">继续打开本页</a></p>");
  pageFoot();
  Response.End();
}
var cols = Server.CreateObject("velmora.MemberColumns");
var token = Server.CreateObject("velmora.RequestToken").Field();
var isPost = Request.ServerVariables("REQUEST_METHOD") == "POST";
var ownSite = cols.OwnSite;
var memberName = String(cols.MemberName);
// The member named in every link and form of the page when it is not the session's own site.
var memberQuery = ownSite ? "" : "&m_id=" + u(cols.MemberId);
var message = "";
var asking = needsConfirmation(formText("act") == "remove");
if (isPost && !asking) message = cols.DoAction();

var kinds = [];
var rsKinds = cols.ColumnPages();
while (!rsKinds.EOF) {
  kinds.push({ id: rsKinds("id"), name: String(rsKinds("tm_name")), code: String(rsKinds("l_code")) });
  rsKinds.MoveNext();
}
// The sites the caller may manage, for an agent's or the administrator's choice.
var sites = [];
var rsSites = cols.Sites();
while (!rsSites.EOF) {
  sites.push({ id: rsSites("id"), name: String(rsSites("m_name")) });
  rsSites.MoveNext();
}
var columns = [];
var rs = cols.Columns();
while (!rs.EOF) {
  columns.push({ id: rs("id"), parent: rs("mn_parent"), enable: rs("mn_enable"), name: String(rs("mn_name")),
                 href: String(rs("mn_href")).trim(), content: rs("mn_content") === null ? "" : String(rs("mn_content")),
                 tm: rs("tm_id"), kind: rs("tm_name") === null ? "" : String(rs("tm_name")),
                 code: rs("l_code") === null ? "" : String(rs("l_code")).trim() });
  rs.MoveNext();
}
// The column to edit: ?mnid= names it by id, ?file= by its page (the links of the member's column page).
var editing = null;
var wanted = Request.QueryString("mnid");
var wantedFile = Request.QueryString("file");
for (var i = 0; i < columns.length; i++) {
  if (wanted !== undefined && String(columns[i].id) === wanted) editing = columns[i];
  if (wantedFile !== undefined && columns[i].href.toLowerCase() === String(wantedFile).trim().toLowerCase()) editing = columns[i];
}

function kindOptions(selected) {
  var out = "";
  for (var k = 0; k < kinds.length; k++) {
    out += "<option value=\"" + kinds[k].id + "\"" + (kinds[k].id == selected ? " selected" : "") + ">" +
           h(kinds[k].name) + "</option>";
  }
  return out;
}
function actionForm(c, act, caption, confirmText) {
  return "<form method=\"post\" action=\"Admin_column.asp?" + memberQuery.substring(1) + "\" class=\"inline\"" +
         (confirmText ? " onsubmit=\"return confirm('" + confirmText + "')\"" : "") + ">" + token +
         "<input type=\"hidden\" name=\"act\" value=\"" + act + "\"><input type=\"hidden\" name=\"id\" value=\"" + c.id +
         "\"><input type=\"submit\" value=\"" + caption + "\" id=\"" + act + "-" + c.id + "\"></form>";
}
%>
<% pageHead("栏目管理 ·"); %>
<% if (asking) {
  var doomed = null;
  for (var i = 0; i < columns.length; i++) if (String(columns[i].id) === formText("id")) doomed = columns[i];
  confirmStep("删除栏目 <strong>" + h(doomed ? doomed.name : "") + "</strong>、它的下级栏目和页面？此操作不能撤销。",
              "Admin_column.asp?" + memberQuery.substring(1), { act: "remove", id: formText("id") },
              "Admin_column.asp?" + memberQuery.substring(1));
  pageFoot();
  Response.End();
} %>
<% if (message != "") { %><p class="ok" id="message"><%= h(message) %></p><% } %>
<p><a href="/Home/<%= u(memberName) %>/index.asp" target="_blank">查看网站</a>
 · <a href="Admin_Editor.asp?<%= memberQuery.substring(1) %>">在线编辑</a>
<% if (ownSite) { %> · <a href="CreateWebSite.asp">生成网站</a><% } %></p>
<% if (sites.length > 1 || (sites.length == 1 && sites[0].name != memberName)) { %>
<p id="sites">网站：<% for (var si = 0; si < sites.length; si++) { %>
<a href="Admin_column.asp?m_id=<%= sites[si].id %>"<%= sites[si].name == memberName ? " class=\"ok\"" : "" %>><%= h(sites[si].name) %></a>
<% } %></p>
<% } %>
<table id="columns">
<tr><th>栏目</th><th>类型</th><th>文件</th><th>状态</th><th>操作</th></tr>
<% for (var n = 0; n < columns.length; n++) { var c = columns[n]; %>
<tr class="<%= c.enable > 0 ? "" : "off" %>">
<td class="<%= c.parent != 0 ? "sub" : "" %>"><%= c.parent != 0 ? "└ " : "" %><%= h(c.name) %></td>
<td><%= h(c.kind) %></td>
<td><a href="/Home/<%= u(memberName) %>/<%= h(c.href) %>" target="_blank"><%= h(c.href) %></a></td>
<td><%= c.enable > 0 ? "启用" : "停用" %></td>
<td><a href="Admin_column.asp?mnid=<%= c.id %><%= memberQuery %>#edit" id="edit-<%= c.id %>">修改名称、类型和内容</a>
 <%= actionForm(c, "up", "上移") %><%= actionForm(c, "down", "下移") %>
 <%= c.enable > 0 ? actionForm(c, "disable", "停用") : actionForm(c, "enable", "启用") %>
 <%= actionForm(c, "remove", "删除") %></td>
</tr>
<% } %>
</table>
<% if (editing) { %>
<h2 id="edit">修改栏目：<%= h(editing.name) %></h2>
<form method="post" action="Admin_column.asp?<%= memberQuery.substring(1) %>" id="edit-form"><%= token %>
<input type="hidden" name="act" value="edit"><input type="hidden" name="id" value="<%= editing.id %>">
<p><label for="edit-name">名称</label><input type="text" name="name" id="edit-name" size="20" maxlength="50" value="<%= h(editing.name) %>">
 <label for="edit-kind">类型</label><select name="tm_id" id="edit-kind"><%= kindOptions(editing.tm) %></select>
 文件：<%= h(editing.href) %></p>
<p><label for="edit-content">内容（填入栏目页面）</label><br><textarea name="content" id="edit-content" rows="8"><%= h(editing.content) %></textarea></p>
<p><input type="submit" value="保存"></p>
</form>
<% } %>
<h2>添加栏目</h2>
<form method="post" action="Admin_column.asp?<%= memberQuery.substring(1) %>" id="add-form"><%= token %>
<input type="hidden" name="act" value="add">
<p><label for="add-name">名称</label><input type="text" name="name" id="add-name" size="16" maxlength="50">
 <label for="add-kind">类型</label><select name="tm_id" id="add-kind"><%= kindOptions(0) %></select>
 <label for="add-href">文件名</label><input type="text" name="href" id="add-href" size="14" maxlength="100" placeholder="contact.asp">
 <label for="add-parent">上级</label><select name="parent" id="add-parent"><option value="0">（一级栏目）</option>
<% for (var p = 0; p < columns.length; p++) if (columns[p].parent == 0) { %><option value="<%= columns[p].id %>"><%= h(columns[p].name) %></option><% } %>
</select></p>
<p><label for="add-content">内容</label><br><textarea name="content" id="add-content" rows="4"></textarea></p>
<p><input type="submit" value="添加"></p>
</form>
<p class="note">栏目名称不能含有引号、尖括号或反斜杠；文件名由字母、数字、下划线和减号组成，以 .asp、.htm 或 .html 结尾（.asp 页面在网站被封闭时一同关闭）。
删除栏目时，它的下级栏目和页面文件一起删除。
栏目页面每次生成网站时按栏目内容重建，所以请在这里修改栏目内容；在线编辑适合网站的其他文件。</p>
<% pageFoot(); %>
