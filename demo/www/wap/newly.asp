<%@ LANGUAGE="JScript" CODEPAGE=65001 %><!--#include virtual="/inc/mobile_site_lock.asp"-->
<%
// The visitors' form of a member's mobile guestbook (linked from wap.lyb): stores a new message for
// the member "userid" and returns to the guestbook. The guestbook page escapes what visitors write.
// The form is WML 1.1 for a telephone that asks for WML and not for HTML, XHTML Mobile otherwise
// (as the mobile pages choose). Visitors post anonymously and without a session token: a WML
// telephone behind a gateway may keep no cookie, and the message carries no account's authority.
// How often one address may post is limited by wap.lyb_limit. A site that holds new messages
// (wap_setting.lyb_hold, set on the panel's guestbook page) stores them held (lystate 2): they
// appear once the member approves them, and the form says so.
function openDb() {
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open("driver={SQL Server};server=" + strSQLServer + ";UID=" + strSQLUser + ";PWD=" + strSQLPassword +
            ";database=" + strSQLDataBase);
  return conn;
}
var accept = String(Request.ServerVariables("HTTP_ACCEPT") || "").toLowerCase();
var wml = accept.indexOf("wml") >= 0 && accept.indexOf("html") < 0;
// Text as XML character data; WML also reads "$" as the start of a variable, so it is doubled there.
function h(v) {
  var s = Server.HTMLEncode(v === null || v === undefined ? "" : String(v));
  return wml ? s.replace(/\$/g, "$$$$") : s;
}
function text(name) { var v = Request.Form(name); return v === undefined ? "" : String(v).trim(); }
Response.CharSet = "utf-8";
// The no-cache headers of the wap library's pages: expired a day ago, Pragma, and both
// Cache-Control directives in the one header.
Response.Expires = -1440;
Response.AddHeader("pragma", "no-cache");
Response.CacheControl = "no-cache, private";
var userid = Request("userid") === undefined ? "" : String(Request("userid"));
if (!/^[0-9]+$/.test(userid)) {
  Response.Status = 400;
  Response.Write("Bad request");
  Response.End();
}
var params = "userid=" + Server.URLEncode(userid) + "&username=" + Server.URLEncode(Request("username") || "") +
             "&siteid=" + Server.URLEncode(Request("siteid") || "");
var problem = "", notice = "";
if (Request("held") == "1") notice = "留言已提交，站长审核后显示。";
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  var lyr = text("lyr"), title = text("title"), content = text("content");
  if (lyr === "" || title === "" || content === "") {
    problem = "请填写姓名、标题和内容。";
  } else if (lyr.length > 50 || title.length > 200 || content.length > 2000) {
    problem = "内容太长。";
  } else {
    // One address may write only so often (counted in the database, for every host).
    problem = Server.CreateObject("wap.lyb_limit").Admit(Number(userid));
    if (problem === "") {
      var conn = openDb();
      var setting = conn.Execute("select lyb_hold from wap_setting where userid=?", [Number(userid)]);
      var held = !setting.EOF && Number(setting("lyb_hold")) == 1;
      conn.Execute("insert into wap_lyb (userid, lyr, title, lytime, content, lystate) values (?, ?, ?, getdate(), ?, ?)",
                   [Number(userid), lyr, title, content, held ? 2 : 0]);
      Response.Redirect(held ? "newly.asp?" + params + "&held=1" : "lyb.asp?" + params);
    }
  }
}
// The document starts with its XML declaration: nothing written before it (the line breaks of the
// lines above) may stay.
Response.Clear();
if (wml) Response.ContentType = "text/vnd.wap.wml";
%><?xml version="1.0" encoding="utf-8"?>
<% if (wml) { %><!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="newly" title="填写留言">
<% if (problem !== "") { %><p><%= h(problem) %></p><% } %>
<% if (notice !== "") { %><p><%= h(notice) %></p><% } %>
<p>姓名：<input type="text" name="lyr" size="12" value="<%= h(text("lyr")) %>"/></p>
<p>标题：<input type="text" name="title" size="16" value="<%= h(text("title")) %>"/></p>
<p>内容：<input type="text" name="content" size="20" value="<%= h(text("content")) %>"/></p>
<p><anchor>提交<go method="post" href="newly.asp?<%= h(params) %>"><postfield name="lyr" value="$(lyr)"/><postfield name="title" value="$(title)"/><postfield name="content" value="$(content)"/></go></anchor></p>
<p><a href="lyb.asp?<%= h(params) %>">返回留言板</a></p>
</card>
</wml>
<% } else { %><!DOCTYPE html PUBLIC "-//WAPFORUM//DTD XHTML Mobile 1.0//EN" "http://www.wapforum.org/DTD/xhtml-mobile10.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
  <head>
    <title>填写留言</title>
    <meta http-equiv="content-type" content="text/html; charset=utf-8"/>
  </head>
  <body>
<% if (problem !== "") { %><p><%= h(problem) %></p><% } %>
<% if (notice !== "") { %><p><%= h(notice) %></p><% } %>
<form method="post" action="newly.asp?<%= h(params) %>">
<p>姓名：<input type="text" name="lyr" size="12" value="<%= h(text("lyr")) %>"/></p>
<p>标题：<input type="text" name="title" size="16" value="<%= h(text("title")) %>"/></p>
<p>内容：<br/><textarea name="content" rows="4" cols="20"><%= h(text("content")) %></textarea></p>
<p><input type="submit" value="提交"/></p>
</form>
<p><a href="lyb.asp?<%= h(params) %>">返回留言板</a></p>
  </body>
</html>
<% } %>