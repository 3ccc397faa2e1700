<%@ LANGUAGE="JScript" %>
<%
// The HTTP API: the front runs this page for every request under /api/v1/ on the installation's own
// names (the call in the header X-Api-Route); velmora.Api answers it in JSON.
Server.CreateObject("velmora.Api").Answer();
%>
