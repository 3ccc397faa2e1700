<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Passwords: without "id" the logged-in account changes its own (the current one needed); with
// "id" the administrator or an agent sets or resets the password of an account it manages
// (velmora.PasswordChange checks that). A reset password is shown once, here, and stored hashed.
requirePanelLogin();
var pw = Server.CreateObject("velmora.PasswordChange");
var id = queryText("id");
var own = id === "" || Number(id) == panelUserId();
var message = "", done = false, fresh = "";
var asking = !own && needsConfirmation(formText("action") == "reset");
if (posted() && !asking) {
  if (own) {
    message = pw.SetOwn();
  } else if (formText("action") == "reset") {
    fresh = pw.Reset(id);
  } else {
    message = pw.SetFor(id);
  }
  done = message === "";
}
var target = "";
if (!own) {
  // Only an account the caller manages is named here: the administrator's any, an agent's its own.
  var conn = panelDb();
  var row = panelLevel() >= 6 ? conn.Execute("select m_name from member where id=?", [Number(id) || 0])
          : panelLevel() >= 2 ? conn.Execute("select m_name from member where id=? and m_AgentName=?",
                                             [Number(id) || 0, panelUserId()])
          : null;
  target = row === null || row.EOF ? "" : String(row("m_name"));
  conn.Close();
  if (target === "") Response.Redirect("error.asp?msg=" + Server.URLEncode("对不起，您无权管理该账号！"));
}
pageHead(own ? "修改我的密码" : "设置密码：" + target);
if (asking) {
  confirmStep("把 <strong>" + h(target) + "</strong> 的密码重置为随机密码？原密码（语言版本的也一样）将立即失效。",
              "Admin_password.asp?id=" + u(id), { action: "reset" }, "Admin_password.asp?id=" + u(id));
  pageFoot();
  Response.End();
}
if (fresh !== "") { %>
<p class="ok" id="reset">新密码：<span class="secret" id="new-password"><%= h(fresh) %></span> 请记下并告知账号的主人，本页关闭后不再显示。</p>
<% } else if (done) { %>
<p class="ok" id="changed">密码已修改。</p>
<% } else { showMessage(message, false); } %>
<form method="post" action="Admin_password.asp<%= own ? "" : "?id=" + u(id) %>" id="set"><%= tokenField() %>
<table>
<% if (own) { %><tr><th><label for="f-oldpassword">原密码</label></th><td><input type="password" id="f-oldpassword" name="oldpassword"></td></tr><% } %>
<tr><th><label for="f-password">新密码</label></th><td><input type="password" id="f-password" name="password"> 6到64个字符</td></tr>
<tr><th><label for="f-password2">确认新密码</label></th><td><input type="password" id="f-password2" name="password2"></td></tr>
</table>
<p><input type="submit" value="修改密码"></p>
</form>
<% if (!own) { %>
<form method="post" action="Admin_password.asp?id=<%= u(id) %>" id="reset-form"><%= tokenField() %>
<input type="hidden" name="action" value="reset">
<p><input type="submit" value="重置为随机密码"></p>
</form>
<% } %>
<% pageFoot(); %>
