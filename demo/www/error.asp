<%@ LANGUAGE="JScript" %>
<%
// The site's error page: shows the message a component sent with ShowError ("error.asp?msg=...") as
// text. The messages are the system's own HTML fragments; of their markup only the line breaks are
// kept, and a link to a page of this installation by its plain name (the login, clearing a stale
// login) is kept as a link. The bold and coloured text of the messages is shown as text of the page's
// own style; every other tag (a link to another site, script, images) is shown as the text it is.
// The back link leads to the page the operator came from, when that is a page of this installation.
function escapeText(s) {
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}
function showMessage(msg) {
  var out = "", last = 0, m;
  var re = /<(\/?)([a-zA-Z][a-zA-Z0-9]*)([^<>]*)>/g;
  var open = 0;
  while ((m = re.exec(msg)) !== null) {
    out += escapeText(msg.substring(last, m.index));
    last = re.lastIndex;
    var tag = m[2].toLowerCase(), closing = m[1] === "/";
    if (tag === "br" && !closing) { out += "<br>"; continue; }
    if (/^(strong|b|font)$/.test(tag)) continue;
    if (tag === "a") {
      var href = /^\s+href\s*=\s*"?([A-Za-z0-9_]+\.asp)"?\s*$/i.exec(m[3]);
      if (!closing && href) { out += "<a href=\"" + href[1] + "\">"; open++; continue; }
      if (closing && open > 0) { out += "</a>"; open--; continue; }
    }
    out += escapeText(m[0]);
  }
  out += escapeText(msg.substring(last));
  while (open-- > 0) out += "</a>";
  return out;
}
// The path of the referring page when it is a page of this host; else the panel's home.
function backPath() {
  var ref = String(Request.ServerVariables("HTTP_REFERER") || "");
  var host = String(Request.ServerVariables("HTTP_HOST") || "");
  var m = /^https?:\/\/([^\/?#]+)(\/[^#]*)?$/i.exec(ref);
  if (!m || host === "" || m[1].toLowerCase() !== host.toLowerCase()) return "index.asp";
  var path = m[2] || "/";
  if (!/^\/(?![\/\\])/.test(path) || /[\\\s\x00-\x1f]/.test(path) || /^\/error\.asp/i.test(path)) return "index.asp";
  return path;
}

var msg = Request.QueryString("msg");
if (msg === undefined) msg = "";
var back = backPath();
%>
<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>&#25552;&#31034;&#20449;&#24687; - &#25511;&#21046;&#38754;&#26495;</title>
<link rel="stylesheet" href="/panel.css">
</head>
<body>
<main class="login" id="main">
<h1>&#25552;&#31034;&#20449;&#24687;</h1>
<p class="error" id="msg" role="alert"><%= showMessage(String(msg)) %></p>
<p><a href="<%= escapeText(back) %>" id="back">&#36820;&#22238;&#19978;&#19968;&#39029;</a> &#183; <a href="/index.asp">&#25511;&#21046;&#38754;&#26495;&#39318;&#39029;</a></p>
</main>
</body>
</html>
