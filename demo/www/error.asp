<%@ LANGUAGE="JScript" %>
<%
// The site's error page: shows the message a component sent with ShowError ("error.asp?msg=...").
// Messages are HTML fragments the system writes itself (strong, font colour, line breaks, a link to
// a page of the site). Only that markup is kept; any other tag, and every attribute other than a
// font's colour and a link's address within this site or to a web page, is shown as plain text, so
// that an address made up by someone else cannot run script in a visitor's browser.
function escapeText(s) {
  return s.replace(/&(?!(#[0-9]+|#x[0-9a-fA-F]+|[a-zA-Z]+);)/g, "&amp;")
          .replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function attribute(attrs, name) {
  var re = new RegExp("(^|\\s)" + name + "\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))", "i");
  var m = re.exec(attrs);
  if (!m) return null;
  return m[3] !== undefined && m[3] !== "" ? m[3] : (m[4] !== undefined && m[4] !== "" ? m[4] : (m[5] || ""));
}

function safeTag(closing, name, attrs) {
  var tag = name.toLowerCase();
  if (/^(strong|b|i|u|em|br|p|font|a|center)$/.test(tag) === false) return null;
  if (closing) return "</" + tag + ">";
  if (tag === "font") {
    var color = attribute(attrs, "color");
    return color !== null && /^#?[0-9a-zA-Z]+$/.test(color) ? "<font color=\"" + color + "\">" : "<font>";
  }
  if (tag === "a") {
    var href = attribute(attrs, "href");
    if (href === null) return "<a>";
    var web = /^https?:\/\//i.test(href);
    if (!web && !/^[\w.\/?=&%#-]+$/.test(href)) return null;
    return "<a href=\"" + escapeText(href) + "\">";
  }
  return "<" + tag + ">";
}

function showMessage(msg) {
  var out = "", last = 0, m;
  var re = /<(\/?)([a-zA-Z][a-zA-Z0-9]*)([^<>]*)>/g;
  while ((m = re.exec(msg)) !== null) {
    out += escapeText(msg.substring(last, m.index));
    var kept = safeTag(m[1] === "/", m[2], m[3]);
    out += kept !== null ? kept : escapeText(m[0]);
    last = re.lastIndex;
  }
  return out + escapeText(msg.substring(last));
}

var msg = Request.QueryString("msg");
if (msg === undefined) msg = "";
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>&#25552;&#31034;&#20449;&#24687;</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 480px; margin: 60px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .msg { padding: 18px 14px; line-height: 1.8; }
.box .back { padding: 0 14px 14px; text-align: center; }
</style>
</head>
<body>
<div class="box">
<h1>&#25552;&#31034;&#20449;&#24687;</h1>
<div class="msg" id="msg"><%= showMessage(msg) %></div>
<div class="back"><a href="javascript:history.back()">&#36820;&#22238;</a></div>
</div>
</body>
</html>
