<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Mail page: velmora.email.JMail(address) sends the installation's configured message (sender,
// subject, body and server come from velmora.conf) to one address. A failed send is an error; this
// page catches it to show the reason.
requirePanelLogin();
var userName = Session("UserName");
var mail = Server.CreateObject("velmora.email");
var to = Request.Form("to");
var result = "", failed = false;
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  try {
    mail.JMail(to);
    result = "邮件已发送到 " + to;
  } catch (e) {
    failed = true;
    result = "发送失败：" + e.description;
  }
}
if (to === undefined) to = "";
%>
<% pageHead("发送邮件"); %>
<% if (result !== "") { %><p class="<%= failed ? "bad" : "ok" %>"><%= Server.HTMLEncode(result) %></p><% } %>
<form method="post" action="email.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><label for="to">收件人邮箱</label><input type="email" name="to" id="to" size="40" value="<%= Server.HTMLEncode(to) %>"></p>
<p><input type="submit" value="发送"></p>
</form>
<p class="hint">发送系统预设的邮件；发件人、主题和内容由系统管理员设置。</p>
<% pageFoot(); %>
