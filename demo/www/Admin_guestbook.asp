<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The mobile guestbook of a site ("m_id"; a member without it works on its own site): every message
// with its state, to hide, show (approve), delete and answer; and the choice to hold new messages
// until they are approved. velmora.GuestbookModeration does the work and checks who may.
requirePanelLogin();
var book = Server.CreateObject("velmora.GuestbookModeration");
var memberId = queryText("m_id");
var self = "Admin_guestbook.asp" + (memberId === "" ? "" : "?m_id=" + u(memberId));
var action = formText("action");
var message = "", done = "";
if (posted()) {
  var id = formText("id");
  if (action == "hide") message = book.Hide(id);
  else if (action == "show") message = book.Show(id);
  else if (action == "remove") message = book.Remove(id);
  else if (action == "answer") message = book.Answer(id);
  else if (action == "hold") message = book.SetHold(formText("hold") == "1" ? 1 : 0);
  if (message === "") {
    done = action == "remove" ? "留言已删除。" : action == "answer" ? "回复已保存。" :
           action == "hold" ? "设置已保存。" : "留言的显示状态已更新。";
  }
}
var hold = book.Hold();
var posts = book.Posts();
var stateNames = ["显示中", "已隐藏", "待审核"];
function actionForm(id, name, label, confirmText) {
  return "<form class=\"inline\" method=\"post\" action=\"" + self + "\">" + tokenField() +
         "<input type=\"hidden\" name=\"action\" value=\"" + name + "\"><input type=\"hidden\" name=\"id\" value=\"" + id + "\">" +
         "<input type=\"submit\" value=\"" + label + "\"" + (confirmText ? " onclick=\"return confirm('" + confirmText + "');\"" : "") + "></form> ";
}
pageHead("手机留言本");
if (done !== "") { %><p class="ok" role="status" id="done"><%= done %></p><% } else { showMessage(message, false); } %>
<% if (hold < 0) { %><p id="no-mobile-site">本网站还没有手机网站，请先在“手机网站”页创建。</p><% } else { %>
<form method="post" action="<%= self %>" id="hold-form"><%= tokenField() %>
<input type="hidden" name="action" value="hold">
<p><label for="f-hold">新留言</label> <select id="f-hold" name="hold">
<option value="0"<%= hold == 1 ? "" : " selected" %>>立即显示</option>
<option value="1"<%= hold == 1 ? " selected" : "" %>>审核后显示</option>
</select> <input type="submit" value="保存"></p>
</form>
<% } %>
<table id="posts">
<tr><th>留言</th><th>状态</th><th>回复</th><th>操作</th></tr>
<% var count = 0;
   while (posts && !posts.EOF) {
     count++;
     var pid = String(posts("id"));
     var state = Number(posts("lystate")); %>
<tr class="post" data-id="<%= pid %>" data-state="<%= state %>">
<td><strong><%= h(posts("title")) %></strong><br><%= h(posts("lyr")) %> · <%= h(dateText(posts("lytime"))) %><br><%= h(posts("content")) %></td>
<td><%= stateNames[state] || "" %></td>
<td><form method="post" action="<%= self %>"><%= tokenField() %><input type="hidden" name="action" value="answer"><input type="hidden" name="id" value="<%= pid %>">
<label for="reply-<%= pid %>">回复</label><br><textarea id="reply-<%= pid %>" name="reply" rows="3" cols="30"><%= h(book.ReplyText(posts("hf"))) %></textarea><br>
<input type="submit" value="保存回复"></form></td>
<td><%= state == 0 ? actionForm(pid, "hide", "隐藏") : actionForm(pid, "show", state == 2 ? "通过" : "显示") %><%= actionForm(pid, "remove", "删除", "删除这条留言？") %></td></tr>
<%   posts.MoveNext();
   } %>
</table>
<% if (count == 0) { %><p id="empty">还没有留言。</p><% } %>
<% pageFoot(); %>
