<%@ LANGUAGE="JScript" %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The control panel's login: checks the name and password against the member table (passwords are
// kept as salted slow hashes; one still in the clear is replaced by its hash at the first login),
// records the login with velmora.chklogin, keeps the account in the session and opens the control
// panel, or the page asked for ("return", a path of this installation only; anything else opens
// the home page).
var connString = "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=" + strSQLServer +
    ";User ID=" + strSQLUser + ";Password=" + strSQLPassword + ";Initial Catalog=" + strSQLDataBase;
var failed = false;
var wait = 0;
var typedName = "";
var returnTo = localPath(Request("return"));

if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  typedName = String(Request.Form("username") || "").trim();
  var typedPassword = String(Request.Form("password") || "");
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open(connString);
  var guard = Server.CreateObject("velmora.login_guard");
  wait = guard.WaitSeconds(typedName);
  if (wait > 0) {
    conn.Close();
  } else {
    var rs = conn.Execute("select id, m_name, m_password, m_level from member where m_name=?", [typedName]);
    var pw = Server.CreateObject("host.Password");
    // An unknown name is checked against no hash at the same cost, so the time tells nothing.
    var stored = rs.EOF ? "" : rs("m_password");
    if (pw.Verify(stored, typedPassword) && !rs.EOF) {
      var userId = rs("id"), userName = rs("m_name"), level = rs("m_level");
      if (pw.NeedsRehash(rs("m_password"), typedPassword)) {
        conn.Execute("update member set m_password=? where id=?", [pw.Hash(typedPassword), userId]);
      }
      var site = conn.Execute("select id from website where m_id=?", [userId]);
      var webSiteId = site.EOF ? 0 : site("id");
      conn.Close();
      // Records the name in the login registry (a refusal would end the page with the error page).
      Server.CreateObject("velmora.chklogin").chklogin(userName, connString, false);
      guard.Succeeded(userName);
      Session("UserID", userId);
      Session("UserName", userName);
      Session("UserCode", level);
      Session("WebSiteID", webSiteId);
      Response.Redirect(returnTo !== "" ? returnTo : "index.asp");
    }
    guard.Failed(typedName);
    conn.Close();
    failed = true;
  }
}
%>
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>&#25511;&#21046;&#38754;&#26495;&#30331;&#24405;</title>
<link rel="stylesheet" href="panel.css">
</head>
<body>
<main id="main">
<form class="login" method="post" action="Login.asp">
<h1>&#25511;&#21046;&#38754;&#26495;&#30331;&#24405;</h1>
<% if (wait > 0) { %><p class="error" id="login-wait" role="alert">&#30331;&#24405;&#22833;&#36133;&#27425;&#25968;&#36807;&#22810;&#65292;&#35831; <%= wait %> &#31186;&#21518;&#20877;&#35797;&#12290;</p><% } %>
<% if (failed) { %><p class="error" id="login-error" role="alert">&#29992;&#25143;&#21517;&#25110;&#23494;&#30721;&#38169;&#35823;&#65281;</p><% } %>
<% if (returnTo !== "") { %><p class="hint" id="login-return">&#30331;&#24405;&#21518;&#23558;&#25171;&#24320;&#24744;&#35201;&#35775;&#38382;&#30340;&#39029;&#38754;&#12290;</p><input type="hidden" name="return" value="<%= Server.HTMLEncode(returnTo) %>"><% } %>
<p class="field"><label for="username">&#29992;&#25143;&#21517;</label><input type="text" name="username" id="username" value="<%= Server.HTMLEncode(typedName) %>" autocomplete="username" autofocus></p>
<p class="field"><label for="password">&#23494;&#30721;</label><input type="password" name="password" id="password" autocomplete="current-password"></p>
<button type="submit" id="login">&#30331;&#24405;</button>
<p class="hint"><a href="Forgot.asp" id="forgot">&#24536;&#35760;&#23494;&#30721;</a></p>
</form>
</main>
</body>
</html>
