<%
'Create by Morwick
response.Redirect("/wap/index.asp?userid=3&username=anna")
%>