<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<%
// Space check: velmora.datasize.showtotalused([allowance in MB, override flag]) measures the
// member's folder "home/" + user name and sends the member to the error page when the allowance is
// exceeded (the used percentage, rounded to two decimals, above 100).
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
var check = Server.CreateObject("velmora.datasize");
var allowance = Request.Form("allowance");
var passed = false, invalid = false;
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  if (/^\s*[0-9]+(\.[0-9]+)?\s*$/.test(allowance || "") && Number(allowance) > 0) {
    check.showtotalused([allowance, Request.Form("override") == "1"]);
    passed = true;  // reached only when the check let the member through
  } else {
    invalid = true;
  }
}
if (allowance === undefined) allowance = "50";
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>空间检查 (datasize)</title>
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
<h1>空间检查 (datasize)</h1>
<div class="body">
<% if (passed) { %><p class="ok"><%= Request.Form("override") == "1" ? "未检查空间 (override)。" : "空间未超限，可以继续管理网站。" %></p><% } %>
<% if (invalid) { %><p class="bad">请输入大于 0 的空间限额。</p><% } %>
<p>会员目录：<b>home/<%= Server.HTMLEncode(userName) %></b></p>
<form method="post" action="datasize.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p>空间限额 (MB)：<input type="text" name="allowance" size="8" value="<%= Server.HTMLEncode(allowance) %>"></p>
<p><label><input type="checkbox" name="override" value="1"> 不检查 (override)</label></p>
<p><input type="submit" value="检查空间"></p>
</form>
<p class="note">超限时转到错误页面。</p>
</div>
</div>
</body>
</html>
