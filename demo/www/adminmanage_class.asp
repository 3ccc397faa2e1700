<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
requirePanelLogin();
var userName = Session("UserName");
// Classes of the member's mobile site. wap.adminmanage.AdminClass_DoAction creates a class when the
// form's button is "新建", saves an edit when it is "保存" (the class id in the query string), and
// deletes the class with its content items for "?act=del&id=". It writes nothing itself.
// Every change is a POST of this page's forms with the session's request token; a plain link, or
// a form from elsewhere, is refused through the error page.
var manage = Server.CreateObject("wap.adminmanage");
// Deleting asks first: the delete button posts to a confirmation step, whose form posts confirm=1.
var deleting = Request.QueryString("act") == "del";
var asking = deleting && posted() && !confirmed();
var acted = !asking && (Request.Form("submit") !== undefined || deleting);
if (!asking) manage.AdminClass_DoAction();
var conn = openDb();
var kinds = ["单页内容", "新闻列表", "产品展示", "留言板", "直拨电话", "外部链接", "图铃下载", "分类目录"];
var classes = conn.Execute("select id, type, classname, sortid, icon, parentid, mark from wap_classes " +
                           "where userid=? order by parentid, sortid, id", [Session("UserID")]);
var parents = conn.Execute("select id, classname from wap_classes where userid=? order by sortid, id",
                           [Session("UserID")]);
var mobile = "/wap/index.asp?userid=" + Server.URLEncode(String(Session("UserID"))) + "&username=" +
             Server.URLEncode(String(userName)) + "&siteid=" + Server.URLEncode(String(Session("WebSiteID") || ""));
%>
<% pageHead("手机网站栏目");
if (asking) {
  var doomed = conn.Execute("select classname from wap_classes where id=? and userid=?", [Number(queryText("id")) || 0, Session("UserID")]);
  confirmStep("删除栏目 <strong>" + (doomed.EOF ? "" : h(doomed("classname"))) + "</strong> 和它的全部内容？下级栏目保留。",
              "adminmanage_class.asp?act=del&id=" + u(queryText("id")), {}, "adminmanage_class.asp");
} else { %>
<% if (acted) { %><p class="ok" role="status" id="message"><%= deleting ? "栏目已删除。" : Request.Form("submit") == "新建" ? "栏目已新建（名称为空的栏目不会保存）。" : "栏目已保存。" %></p><% } %>
<p><a href="<%= h(mobile) %>" target="_blank">查看手机网站</a> · <a href="adminmanage_site.asp">创建手机网站</a></p>
<table>
<tr><th>栏目</th><th>上级</th><th>类型</th><th>名称、排序、图标和链接</th><th>删除</th></tr>
<% var names = {}; var all = conn.Execute("select id, classname from wap_classes where userid=?", [Session("UserID")]);
   while (!all.EOF) { names[String(all("id"))] = String(all("classname")); all.MoveNext(); }
   while (!classes.EOF) { var cid = h(classes("id")); %>
<tr>
<td><%= h(classes("classname")) %></td>
<td><%= Number(classes("parentid")) == 0 ? "（顶级）" : h(names[String(classes("parentid"))] || "") %></td>
<td><%= h(kinds[Number(classes("type"))] || classes("type")) %></td>
<td><form method="post" action="adminmanage_class.asp?id=<%= cid %>" class="inline"><%= tokenField() %>
<label class="sr-only" for="name-<%= cid %>">名称</label><input type="text" name="edtclassname" id="name-<%= cid %>" size="12" value="<%= h(classes("classname")) %>">
<label class="sr-only" for="sort-<%= cid %>">排序</label><input type="text" name="edtsortid" id="sort-<%= cid %>" size="3" value="<%= h(classes("sortid")) %>">
<label class="sr-only" for="icon-<%= cid %>">图标</label><input type="text" name="txticon" id="icon-<%= cid %>" size="12" value="<%= h(classes("icon")) %>">
<label class="sr-only" for="mark-<%= cid %>">链接</label><input type="text" name="mark" id="mark-<%= cid %>" size="18" value="<%= h(classes("mark")) %>">
<input type="submit" name="submit" value="保存"></form></td>
<td><form method="post" action="adminmanage_class.asp?act=del&amp;id=<%= cid %>" class="inline"><%= tokenField() %><input type="submit" value="删除"></form></td>
</tr>
<% classes.MoveNext(); } %>
</table>
<h2>新建栏目</h2>
<form method="post" action="adminmanage_class.asp"><%= tokenField() %>
<div class="filters">
<p class="field"><label for="classname">名称</label><input type="text" name="classname" id="classname" size="16"></p>
<p class="field"><label for="type">类型</label><select name="type" id="type"><% for (var k = 0; k < kinds.length; k++) { %><option value="<%= k %>"><%= kinds[k] %></option><% } %></select></p>
<p class="field"><label for="sortid">排序</label><input type="text" name="sortid" id="sortid" size="3" value="0"></p>
<p class="field"><label for="ClassID">上级栏目</label><select name="ClassID" id="ClassID"><option value="0">（顶级）</option><% while (!parents.EOF) { %><option value="<%= h(parents("id")) %>"><%= h(parents("classname")) %></option><% parents.MoveNext(); } %></select></p>
<p class="field"><label for="txticon">图标</label><input type="text" name="txticon" id="txticon" size="16"></p>
<p class="field"><label for="mark">链接</label><input type="text" name="mark" id="mark" size="24"></p>
</div>
<p><input type="submit" name="submit" value="新建"></p>
</form>
<p class="hint">删除栏目时删除它的内容，下级栏目保留。分类目录只在有下级栏目时显示。</p>
<% } %>
<% pageFoot(); %>
