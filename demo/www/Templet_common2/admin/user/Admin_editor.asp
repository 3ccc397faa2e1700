<%@ LANGUAGE="JScript" %>
<%
// A free page of the site's menu: the control panel's column administration edits the text of the
// column whose page is "file"; the page is rebuilt from it at every generation.
var file = Request.QueryString("file");
file = file === undefined ? "" : String(file).replace(/^\s+|\s+$/g, "");
Response.Redirect("/Admin_column.asp" + (file ? "?file=" + Server.URLEncode(file) + "#edit" : ""));
%>
