<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<%
// Control-panel skin page: stores the chosen skin (form field "mr", 1 to 3) with velmora.admin_skin.
// "skinsql" marks the member's own administration rows, "skinaccess" every administration row.
var userName = Session("UserName");
if (userName === undefined || String(userName) === "") {
  Response.Write("<p>请先 <a href=\"Login.asp\">登录</a> 控制面板。(Please log in first.)</p>");
  Response.End();
}
var skin = Server.CreateObject("velmora.admin_skin");
var done = "";
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  if (Request.Form("scope") == "all") skin.skinaccess(userName); else skin.skinsql(userName);
  var mr = Request.Form("mr");
  done = (mr == "1" || mr == "2" || mr == "3") ? "皮肤已保存：" + mr : "未选择皮肤，没有修改。";
}
var conn = Server.CreateObject("ADODB.Connection");
conn.Open("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=" + strSQLServer + ";User ID=" +
          strSQLUser + ";Password=" + strSQLPassword + ";Initial Catalog=" + strSQLDataBase);
var member = conn.Execute("select id, pifu from member where m_name=?", [userName]);
var rows = conn.Execute("select id, m_id, pifu from web_admin order by id");
%>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312">
<title>选择皮肤 (admin_skin)</title>
<style>
body { font-size: 12px; font-family: sans-serif; background: #f4f6f9; }
.box { width: 560px; margin: 40px auto; border: 1px solid #9bb3d1; background: #fff; }
.box h1 { margin: 0; padding: 6px 10px; font-size: 13px; background: #dbe6f3; border-bottom: 1px solid #9bb3d1; }
.box .body { padding: 14px; line-height: 1.8; }
.note { color: #666; }
.ok { color: #070; font-weight: bold; }
.bad { color: #c00; font-weight: bold; }
textarea { width: 100%; }
</style>
</head>
<body>
<div class="box">
<h1>选择皮肤 (admin_skin)</h1>
<div class="body">
<% if (done !== "") { %><p class="ok"><%= Server.HTMLEncode(done) %></p><% } %>
<p>会员：<b><%= Server.HTMLEncode(userName) %></b>，当前皮肤：<b><%= member.EOF ? "" : member("pifu") %></b></p>
<p>管理记录 (web_admin)：<% if (rows.EOF) { %>无<% } %>
<% while (!rows.EOF) { %>[id <%= rows("id") %>, m_id <%= rows("m_id") %>, 皮肤 <%= rows("pifu") %>] <% rows.MoveNext(); } %></p>
<form method="post" action="admin_skin.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p>
<label><input type="radio" name="mr" value="1"> 皮肤 1</label>
<label><input type="radio" name="mr" value="2"> 皮肤 2</label>
<label><input type="radio" name="mr" value="3"> 皮肤 3</label>
</p>
<p>
<label><input type="radio" name="scope" value="own" checked> 只修改本会员的管理记录 (skinsql)</label><br>
<label><input type="radio" name="scope" value="all"> 修改全部管理记录 (skinaccess)</label>
</p>
<p><input type="submit" value="保存"></p>
</form>
</div>
</div>
</body>
</html>
