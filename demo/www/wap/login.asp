<%@ LANGUAGE="JScript" CODEPAGE=65001 %><!--#include virtual="/inc/mobile_site_lock.asp"-->
<%
// The visitor login form of a member's mobile site: posts the registered visitor's name and password
// to checklogin.asp (wap.checklogin), which sends a visitor who logged in back to the member's mobile
// home and shows a short failure page otherwise. WML 1.1 for a telephone that asks for WML and not
// for HTML, XHTML Mobile otherwise. The member's userid, username and siteid travel in the query.
var accept = String(Request.ServerVariables("HTTP_ACCEPT") || "").toLowerCase();
var wml = accept.indexOf("wml") >= 0 && accept.indexOf("html") < 0;
function h(v) {
  var s = Server.HTMLEncode(v === null || v === undefined ? "" : String(v));
  return wml ? s.replace(/\$/g, "$$$$") : s;
}
Response.CharSet = "utf-8";
// The no-cache headers of the wap library's pages: expired a day ago, Pragma, and both
// Cache-Control directives in the one header.
Response.Expires = -1440;
Response.AddHeader("pragma", "no-cache");
Response.CacheControl = "no-cache, private";
var userid = Request.QueryString("userid") === undefined ? "" : String(Request.QueryString("userid"));
if (!/^[0-9]+$/.test(userid)) {
  Response.Status = 400;
  Response.Write("Bad request");
  Response.End();
}
var params = "userid=" + Server.URLEncode(userid) + "&username=" + Server.URLEncode(Request.QueryString("username") || "") +
             "&siteid=" + Server.URLEncode(Request.QueryString("siteid") || "");
Response.Clear();
if (wml) Response.ContentType = "text/vnd.wap.wml";
%><?xml version="1.0" encoding="utf-8"?>
<% if (wml) { %><!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="login" title="会员登录">
<p>用户名：<input type="text" name="username" size="12"/></p>
<p>密码：<input type="password" name="password" size="12"/></p>
<p><anchor>登录<go method="post" href="checklogin.asp?<%= h(params) %>"><postfield name="username" value="$(username)"/><postfield name="password" value="$(password)"/></go></anchor></p>
<p><a href="index.asp?<%= h(params) %>">首页</a></p>
</card>
</wml>
<% } else { %><!DOCTYPE html PUBLIC "-//WAPFORUM//DTD XHTML Mobile 1.0//EN" "http://www.wapforum.org/DTD/xhtml-mobile10.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
  <head>
    <title>会员登录</title>
    <meta http-equiv="content-type" content="text/html; charset=utf-8"/>
  </head>
  <body>
<form method="post" action="checklogin.asp?<%= h(params) %>">
<p>用户名：<input type="text" name="username" size="12"/></p>
<p>密码：<input type="password" name="password" size="12"/></p>
<p><input type="submit" value="登录"/></p>
</form>
<p><a href="index.asp?<%= h(params) %>">首页</a></p>
  </body>
</html>
<% } %>