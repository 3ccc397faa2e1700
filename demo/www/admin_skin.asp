<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Control-panel skin page: stores the chosen skin (form field "mr", 1 to 3) with velmora.admin_skin.
// "skinsql" marks the member's own administration rows, "skinaccess" every administration row.
requirePanelLogin();
var userName = Session("UserName");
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
<% pageHead("选择皮肤"); %>
<% if (done !== "") { %><p class="ok"><%= Server.HTMLEncode(done) %></p><% } %>
<p>当前皮肤：<b id="current-skin"><%= member.EOF ? "" : member("pifu") %></b></p>
<form method="post" action="admin_skin.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<fieldset><legend>皮肤</legend>
<label><input type="radio" name="mr" value="1"> 皮肤 1</label>
<label><input type="radio" name="mr" value="2"> 皮肤 2</label>
<label><input type="radio" name="mr" value="3"> 皮肤 3</label>
</fieldset>
<fieldset><legend>适用范围</legend>
<label><input type="radio" name="scope" value="own" checked> 只用于我的管理后台</label><br>
<label><input type="radio" name="scope" value="all"> 用于全部管理后台</label>
</fieldset>
<p><input type="submit" value="保存"></p>
</form>
<% pageFoot(); %>
