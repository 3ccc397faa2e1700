<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
requirePanelLogin();
var userName = Session("UserName");
// The member's mobile-site folder: wap.adminmanage.CreateSite makes "waphome/" + user name with its
// "upfile" folder, copies the files of the chosen mobile template ("wapTemplete/" + number) and
// writes index.asp, which sends visitors on to the shared mobile home page.
var manage = Server.CreateObject("wap.adminmanage");
var conn = openDb();
var done = "", failed = "";
if (Request.ServerVariables("REQUEST_METHOD") == "POST") {
  var chosen = Request.Form("templeteid");
  if (!/^[0-9]+$/.test(chosen || "")) chosen = "1";
  var has = conn.Execute("select count(*) from wap_setting where userid=?", [Session("UserID")]);
  if (Number(has(0)) == 0) {
    conn.Execute("insert into wap_setting (userid, templeteid) values (?, ?)", [Session("UserID"), Number(chosen)]);
  } else {
    conn.Execute("update wap_setting set templeteid=? where userid=?", [Number(chosen), Session("UserID")]);
  }
  try {
    manage.CreateSite();
    done = "/waphome/" + userName + "/";
  } catch (e) {
    failed = e.message || String(e);
  }
}
var setting = conn.Execute("select templeteid from wap_setting where userid=?", [Session("UserID")]);
var current = setting.EOF ? "1" : String(setting("templeteid"));
%>
<% pageHead("创建手机网站"); %>
<% if (done !== "") { %><p class="ok" role="status" id="message">手机网站已创建。<a href="<%= h(done) %>" target="_blank">查看手机网站</a></p><% } %>
<% if (failed !== "") { %><p class="error">创建失败：<%= h(failed) %></p><% } %>
<form method="post" action="adminmanage_site.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><label for="templeteid">手机网站模板</label><select name="templeteid" id="templeteid"><% for (var t = 1; t <= 1; t++) { %><option value="<%= t %>"<%= String(t) == current ? " selected" : "" %>>模板 <%= t %></option><% } %></select></p>
<p><input type="submit" value="创建手机网站"></p>
</form>
<p class="hint">再次创建会重新复制模板文件，已上传的文件保留。<a href="adminmanage_class.asp">手机网站栏目</a></p>
<% pageFoot(); %>
