<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// "Forgot password": velmora.PasswordReset.Ask mails a one-time link (an hour, once) to the account
// whose name was typed when it has an e-mail address. The answer is the same for every name, so
// the page tells nobody which names exist.
var reset = Server.CreateObject("velmora.PasswordReset");
reset.Ask();
%>
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>忘记密码 - 控制面板</title>
<link rel="stylesheet" href="panel.css">
</head>
<body>
<main id="main">
<form class="login" method="post" action="Forgot.asp">
<h1>忘记密码</h1>
<% if (posted()) { %><p class="notice" id="reset-sent" role="status">如果这个账号留有电子邮件地址，我们已向该地址发送了重设密码的链接，一小时内有效，只能使用一次。</p><% } %>
<p class="field"><label for="username">用户名</label><input type="text" name="username" id="username" autocomplete="username" required></p>
<button type="submit" id="send">发送重设链接</button>
<p class="hint"><a href="Login.asp">返回登录</a></p>
</form>
</main>
</body>
</html>
