<%
' An open site: its pages include this copy as their conn.asp, and it lets them run.
' Locking the member puts a copy of close.asp in its place.
%>
