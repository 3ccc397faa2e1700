<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// Mail page: velmora.email.JMail(address) sends the installation's configured message (sender,
// subject, body and server come from velmora.conf) to one address. A failed send is an error; this
// page catches it to show the reason.
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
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
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>发送邮件 (email)</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 560px; margin: 40px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .body { padding: 14px; line-height: 1.8; }
.note { color: #666; }
.ok { color: #070; font-weight: bold; }
.bad { color: #c00; font-weight: bold; }
textarea { width: 100%; }
</style>
</head>
<body>
<div class="box">
<h1>发送邮件 (email)</h1>
<div class="body">
<% if (result !== "") { %><p class="<%= failed ? "bad" : "ok" %>"><%= Server.HTMLEncode(result) %></p><% } %>
<form method="post" action="email.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p>收件人：<input type="text" name="to" size="40" value="<%= Server.HTMLEncode(to) %>"></p>
<p><input type="submit" value="发送"></p>
</form>
<p class="note">发件人、主题、内容和邮件服务器在 velmora.conf 中设置 (mail_sender, mail_subject, mail_body, mail_server, mail_user, mail_password)。</p>
</div>
</div>
</body>
</html>
