<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Site generation: velmora.CreateWebSite.createWebSite builds and rebuilds the logged-in member's
// folder "home/<member>" from the member's template and the common set. The parts rebuilt are chosen
// by flags of this page's form, each "1" or absent:
//   c   menus, item pages, admin/folder.asp, const.asp, top.asp     js  common/init.js
//   cp  clear the folder and provision again                      f   full copy of the folders
//   ct  match the menu items' enable flags to the template's column pages first
//   menu, submenu  ids of the items whose pages are rebuilt, each followed by a comma ("3,7,")
requirePanelLogin();
var userName = Session("UserName");
var done = false;
// Generation is a POST of this page's form with the session's request token; the flags come with
// the form (a plain link with ?go=1 is refused through the error page and generates nothing).
var isPost = Request.ServerVariables("REQUEST_METHOD") == "POST";
if (isPost && Request.Form("go") == "1") {
  var site = Server.CreateObject("velmora.CreateWebSite");
  // The counter pictures' source and destination paths are written first when the member has a counter.
  site.createWebSite(strSQLServer, strSQLDataBase, strSQLUser, strSQLPassword, "Scripting.FileSystemObject");
  // The site settings the generation leaves to the panel (description, keywords, the home page's
  // text) are filled into the pages as Admin_create.ReplaceAllSymbol fills them.
  Server.CreateObject("velmora.SiteSettings").Fill();
  // Every content column's list, so that a column whose kind has no item yet links a page.
  Server.CreateObject("velmora.SiteContent").Publish();
  done = true;
}
function checked(flag, byDefault) {
  var v = Request.Form(flag);
  if (!isPost) return byDefault ? " checked" : "";
  return v == "1" ? " checked" : "";
}
// The member's columns, to choose the ones rebuilt (the form's script joins the ticked ids into the
// fields menu and submenu, each id followed by a comma).
var columnChoices = [];
(function () {
  var conn = panelDb();
  var picked = "," + String(Request.Form("menu") || "") + String(Request.Form("submenu") || "");
  var rs = conn.Execute("select id, mn_parent, mn_name from menu where m_id=? order by mn_parent, id", [Session("UserID")]);
  var top = [], subs = [];
  while (!rs.EOF) {
    var c = { id: Number(rs("id")), parent: Number(rs("mn_parent")), name: String(rs("mn_name")) };
    c.sub = c.parent != 0;
    c.picked = picked.indexOf("," + c.id + ",") >= 0;
    (c.sub ? subs : top).push(c);
    rs.MoveNext();
  }
  conn.Close();
  for (var i = 0; i < top.length; i++) {
    columnChoices.push(top[i]);
    for (var j = 0; j < subs.length; j++) if (subs[j].parent == top[i].id) columnChoices.push(subs[j]);
  }
})();
function text(name) {
  var v = Request.Form(name);
  return v === undefined ? "" : Server.HTMLEncode(v);
}
%>
<% pageHead("生成网站"); %>
<% if (done) { %>
<p class="ok" role="status" id="message">网站已生成：<a href="/Home/<%= Server.URLEncode(userName) %>/index.asp" target="_blank">查看网站</a>
 · <a href="Admin_column.asp">栏目管理</a></p>
<% } %>
<form method="post" action="CreateWebSite.asp" id="generate-form"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<input type="hidden" name="go" value="1">
<fieldset><legend>生成哪些内容</legend>
<label><input type="checkbox" name="c" value="1"<%= checked("c", true) %>> 菜单和栏目页面：按栏目内容重建网站的菜单、每个栏目的页面和网站设置</label><br>
<label><input type="checkbox" name="js" value="1"<%= checked("js", true) %>> 网站脚本：重写网站的语言和菜单脚本</label><br>
<label><input type="checkbox" name="cp" value="1"<%= checked("cp", false) %>> 重新开始：先清空网站文件夹，再从模板复制（您上传的文件会被删除）</label><br>
<label><input type="checkbox" name="f" value="1"<%= checked("f", false) %>> 完整复制：复制模板的全部文件夹，包括图片和样式</label><br>
<label><input type="checkbox" name="ct" value="1"<%= checked("ct", false) %>> 按模板启用栏目：先让栏目的启用状态与模板的栏目页面一致</label></fieldset>
<fieldset><legend>只重建这些栏目（不选表示全部栏目）</legend>
<input type="hidden" name="menu" id="menu-ids" value="<%= text("menu") %>"><input type="hidden" name="submenu" id="submenu-ids" value="<%= text("submenu") %>">
<% for (var ci = 0; ci < columnChoices.length; ci++) { var cc = columnChoices[ci]; %>
<label><input type="checkbox" name="<%= cc.sub ? "pick_submenu" : "pick_menu" %>" value="<%= cc.id %>"<%= cc.picked ? " checked" : "" %>> <%= cc.sub ? "└ " : "" %><%= Server.HTMLEncode(cc.name) %></label><br>
<% } %>
</fieldset>
<p><input type="submit" value="生成网站"></p>
</form>

<script>
document.getElementById("generate-form").addEventListener("submit", function () {
  ["menu", "submenu"].forEach(function (kind) {
    var ids = "";
    document.querySelectorAll("input[name=pick_" + kind + "]:checked").forEach(function (box) { ids += box.value + ","; });
    document.getElementById(kind + "-ids").value = ids;
  });
});
</script>
<% pageFoot(); %>
