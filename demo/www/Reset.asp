<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The page of a reset link: velmora.PasswordReset.Check says whose link it is while it is good;
// Complete sets the new password (and the language editions') and ends the link.
var reset = Server.CreateObject("velmora.PasswordReset");
var key = queryText("key");
var problem = posted() ? String(reset.Complete(key)) : "";
var done = posted() && problem === "";
var name = done ? "" : String(reset.Check(key));
%>
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>重设密码 - 控制面板</title>
<link rel="stylesheet" href="panel.css">
</head>
<body>
<main id="main">
<form class="login" method="post" action="Reset.asp?key=<%= u(key) %>">
<h1>重设密码</h1>
<% if (done) { %><p class="notice" id="reset-done" role="status">密码已重设，请用新密码<a href="Login.asp">登录</a>。</p>
<% } else if (name === "") { %><p class="error" id="reset-invalid" role="alert">此链接无效或已过期，请<a href="Forgot.asp">重新申请</a>。</p>
<% } else { %>
<% if (problem !== "") { %><p class="error" id="reset-error" role="alert"><%= h(problem) %></p><% } %>
<p>账号：<b id="reset-name"><%= h(name) %></b></p>
<p class="field"><label for="password">新密码</label><input type="password" name="password" id="password" autocomplete="new-password" required></p>
<p class="field"><label for="password2">再输一次</label><input type="password" name="password2" id="password2" autocomplete="new-password" required></p>
<button type="submit" id="reset">设置新密码</button>
<% } %>
</form>
</main>
</body>
</html>
