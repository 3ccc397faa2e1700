<%@ LANGUAGE="JScript" CODEPAGE=65001 %>
<!--#include virtual="/conn.asp"-->
<%
// The visitors' form of a member's mobile guestbook (linked from wap.lyb): stores a new message for
// the member "userid" and returns to the guestbook. The guestbook page escapes what visitors write.
function openDb() {
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open("driver={SQL Server};server=" + strSQLServer + ";UID=" + strSQLUser + ";PWD=" + strSQLPassword +
            ";database=" + strSQLDataBase);
  return conn;
}
function h(v) { return Server.HTMLEncode(v === null || v === undefined ? "" : String(v)); }
function text(name) { var v = Request.Form(name); return v === undefined ? "" : String(v).trim(); }
Response.CharSet = "utf-8";
Response.CacheControl = "no-cache";
var userid = Request("userid") === undefined ? "" : String(Request("userid"));
if (!/^[0-9]+$/.test(userid)) {
  Response.Status = 400;
  Response.Write("Bad request");
  Response.End();
}
var params = "userid=" + Server.URLEncode(userid) + "&username=" + Server.URLEncode(Request("username") || "") +
             "&siteid=" + Server.URLEncode(Request("siteid") || "");
var problem = "";
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  var lyr = text("lyr"), title = text("title"), content = text("content");
  if (lyr === "" || title === "" || content === "") {
    problem = "请填写姓名、标题和内容。";
  } else if (lyr.length > 50 || title.length > 200 || content.length > 2000) {
    problem = "内容太长。";
  } else {
    openDb().Execute("insert into wap_lyb (userid, lyr, title, lytime, content) values (?, ?, ?, getdate(), ?)",
                     [Number(userid), lyr, title, content]);
    Response.Redirect("lyb.asp?" + params);
  }
}
%><?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html PUBLIC "-//WAPFORUM//DTD XHTML Mobile 1.0//EN" "http://www.wapforum.org/DTD/xhtml-mobile10.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
  <head>
    <title>填写留言</title>
    <meta http-equiv="content-type" content="text/html; charset=utf-8"/>
  </head>
  <body>
<% if (problem !== "") { %><p><%= h(problem) %></p><% } %>
<form method="post" action="newly.asp?<%= h(params) %>">
<p>姓名：<input type="text" name="lyr" size="12" value="<%= h(text("lyr")) %>"/></p>
<p>标题：<input type="text" name="title" size="16" value="<%= h(text("title")) %>"/></p>
<p>内容：<br/><textarea name="content" rows="4" cols="20"><%= h(text("content")) %></textarea></p>
<p><input type="submit" value="提交"/></p>
</form>
<p><a href="lyb.asp?<%= h(params) %>">返回留言板</a></p>
  </body>
</html>
