<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Space check: velmora.datasize.showtotalused([allowance in MB, override flag]) measures the
// member's folder "home/" + user name and sends the member to the error page when the allowance is
// exceeded (the used percentage, rounded to two decimals, above 100).
requirePanelLogin();
var userName = Session("UserName");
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
<% pageHead("空间检查"); %>
<% if (passed) { %><p class="ok"><%= Request.Form("override") == "1" ? "已跳过空间检查。" : "空间未超限，可以继续管理网站。" %></p><% } %>
<% if (invalid) { %><p class="error">请输入大于 0 的空间限额。</p><% } %>
<form method="post" action="datasize.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><label for="allowance">空间限额（MB）</label><input type="text" name="allowance" id="allowance" size="8" inputmode="decimal" value="<%= Server.HTMLEncode(allowance) %>"></p>
<p><label><input type="checkbox" name="override" value="1"> 跳过检查</label></p>
<p><input type="submit" value="检查空间"></p>
</form>
<p class="hint">超过限额时会提示您清理网站文件。</p>
<% pageFoot(); %>
