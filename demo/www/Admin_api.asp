<%@ LANGUAGE="JScript" %>
<%
// The HTTP API: the front runs this page (at the web root, beside the panel pages whose components
// it calls, so that their relative paths are the same) for every request under /api/v1/ on the installation's own
// names (the call in the header X-Api-Route); velmora.Api answers it in JSON.
Server.CreateObject("velmora.Api").Answer();
%>
