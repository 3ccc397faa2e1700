<%@ LANGUAGE="JScript" %>
<%
// A column of the site's menu: the control panel's column administration shows the column named by
// "mnid" with its name, kind and text.
var mnid = Request.QueryString("mnid");
var id = mnid !== undefined && /^[0-9]{1,9}$/.test(mnid) ? mnid : "";
Response.Redirect("/Admin_column.asp" + (id ? "?mnid=" + id + "#edit" : ""));
%>
