<%@ LANGUAGE="JScript" %>
<!--#include virtual="/conn.asp"-->
<%
// Leaves the control panel: removes the name from the login registry and ends the session. An
// operator acting as a member (velmora.ActAsMember) removes its own name, never the member's.
var userName = Session("OperatorID") !== undefined && Session("OperatorID") !== null ? Session("OperatorName")
                                                                                     : Session("UserName");
if (userName !== undefined && userName !== null && String(userName) !== "") {
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=" + strSQLServer +
      ";User ID=" + strSQLUser + ";Password=" + strSQLPassword + ";Initial Catalog=" + strSQLDataBase);
  conn.Execute("delete from online where username=?", [String(userName)]);
  conn.Close();
}
Session.Abandon();
Response.Redirect("Login.asp");
%>
