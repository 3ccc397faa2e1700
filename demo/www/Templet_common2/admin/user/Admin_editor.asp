<%@ LANGUAGE="JScript" %>
<%
// A free page of the site's menu: the control panel's online editor opens the page's file.
var file = Request.QueryString("file");
Response.Redirect("/Admin_Editor.asp?file=" + Server.URLEncode(file === undefined ? "" : String(file).replace(/^\s+|\s+$/g, "")));
%>
