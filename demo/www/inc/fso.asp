<%
' The file-system object the components create.
Const Const_ScriptFileSystem="Scripting.FileSystemObject"
%>
