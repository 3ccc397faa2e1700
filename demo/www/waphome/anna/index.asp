<%
'Create by Morwick
response.Redirect("http://127.0.0.1:8080/wap/index.asp?userid=3&username=anna")
%>