<%
' A closed site: this file stands in place of the site's conn.asp while the member is locked.
Response.Write "<html><head><meta http-equiv=""Content-Type"" content=""text/html; charset=gb2312""><title>&#32593;&#31449;&#20851;&#38381;</title></head>"
Response.Write "<body><p style=""margin:3em;text-align:center"">&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;&#65292;&#35831;&#19982;&#32593;&#31449;&#31649;&#29702;&#21592;&#32852;&#31995;&#12290;</p></body></html>"
Response.End
%>
