<%@ LANGUAGE="JScript" %>
<!--#include virtual="/conn.asp"-->
<%
// Clears a stale login record: a member who left without logging out (a closed browser, a lost
// telephone) and is now refused with "this user is already logged in" proves with the name and
// password that the record is their own, and this page removes the name from the login registry
// ("online"), so that the next login goes through. Guessing is slowed down by velmora.login_guard
// as on the login page. Only a POST changes anything; a GET shows the form.
var connString = "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=" + strSQLServer +
    ";User ID=" + strSQLUser + ";Password=" + strSQLPassword + ";Initial Catalog=" + strSQLDataBase;
var outcome = "";
var wait = 0;
var typedName = "";

if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  typedName = String(Request.Form("username") || "").trim();
  var typedPassword = String(Request.Form("password") || "");
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open(connString);
  var guard = Server.CreateObject("velmora.login_guard");
  wait = guard.WaitSeconds(typedName);
  if (wait > 0) {
    outcome = "wait";
  } else {
    var rs = conn.Execute("select m_name, m_password from member where m_name=?", [typedName]);
    var pw = Server.CreateObject("host.Password");
    // An unknown name is checked against no hash at the same cost, so the time tells nothing.
    var stored = rs.EOF ? "" : rs("m_password");
    if (pw.Verify(stored, typedPassword) && !rs.EOF) {
      var found = conn.Execute("select count(*) as n from online where username=?", [rs("m_name")]);
      var removed = found("n");
      conn.Execute("delete from online where username=?", [rs("m_name")]);
      guard.Succeeded(typedName);
      outcome = Number(removed) > 0 ? "cleared" : "none";
    } else {
      guard.Failed(typedName);
      outcome = "refused";
    }
  }
  conn.Close();
}
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>&#28165;&#38500;&#30331;&#38470;&#32426;&#24405; - Velmora</title>
<link rel="stylesheet" href="panel.css">
</head>
<body>
<form class="login" method="post" action="clearonline.asp">
<h1>&#28165;&#38500;&#30331;&#38470;&#32426;&#24405; <small>Clear login record</small></h1>
<% if (outcome == "cleared") { %><p class="ok" id="clear-done">&#30331;&#38470;&#32426;&#24405;&#24050;&#28165;&#38500;&#65292;&#35831;&#37325;&#26032;<a href="Login.asp">&#30331;&#24405;</a>&#12290; (your login record was cleared: <a href="Login.asp">log in</a> again)</p><% } %>
<% if (outcome == "none") { %><p class="ok" id="clear-none">&#27809;&#26377;&#30331;&#38470;&#32426;&#24405;&#12290; (there was no login record to clear: <a href="Login.asp">log in</a>)</p><% } %>
<% if (outcome == "refused") { %><p class="error" id="clear-error">&#29992;&#25143;&#21517;&#25110;&#23494;&#30721;&#38169;&#35823;&#65281; (wrong name or password)</p><% } %>
<% if (outcome == "wait") { %><p class="error" id="clear-wait">&#22833;&#36133;&#27425;&#25968;&#36807;&#22810;&#65292;&#35831; <%= wait %> &#31186;&#21518;&#20877;&#35797;&#12290; (too many failed tries: try again in <%= wait %> seconds)</p><% } %>
<p>&#22914;&#26524;&#24744;&#38750;&#27491;&#24120;&#36864;&#20986;&#65292;&#36755;&#20837;&#29992;&#25143;&#21517;&#21644;&#23494;&#30721;&#21363;&#21487;&#28165;&#38500;&#33258;&#24049;&#30340;&#30331;&#38470;&#32426;&#24405;&#12290; (If you left without logging out, your name and password clear your own login record.)</p>
<label>&#29992;&#25143;&#21517; <small>name</small><br><input type="text" name="username" id="username" value="<%= Server.HTMLEncode(typedName) %>" autofocus></label>
<label>&#23494;&#30721; <small>password</small><br><input type="password" name="password" id="password"></label>
<button type="submit" id="clear">&#28165;&#38500;&#30331;&#38470;&#32426;&#24405;</button>
</form>
</body>
</html>
