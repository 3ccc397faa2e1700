<%
' Database settings of this installation, read by the components on every page.
' Requesting this file runs it; it writes nothing.
Const strSQLServer="sqlite"
Const strSQLDataBase="velmora"
Const strSQLUser="velmora"
Const strSQLPassword="@DB_PASSWORD@"
%>
