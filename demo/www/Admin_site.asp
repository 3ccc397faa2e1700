<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Site settings (网站设置): velmora.SiteSettings. The title, company, logo, banner, footer, ICP
// number, description, keywords and home page text of a site; saving regenerates the site. A member
// works on its own site and its language editions (the switch at the top), an agent on its members'
// sites and the administrator on any (?m_id=). Saving is a POST with the session's token. The form
// is multipart/form-data: a picture chosen in the file field beside a picker is uploaded and takes
// the picker's place.
requirePanelLogin();
var settings = Server.CreateObject("velmora.SiteSettings");
var memberId = settings.MemberId;
var memberName = String(settings.MemberName);
var message = "";
if (posted()) message = settings.DoAction();
function s(column) { return String(settings.Setting(column)); }
var pictures = String(settings.Pictures()).split("\n");
function pictureOptions(selected, movieToo, allowNone) {
  var out = allowNone ? "<option value=\"\">（无）</option>" : "";
  for (var i = 0; i < pictures.length; i++) {
    if (pictures[i] === "" || (!movieToo && /\.swf$/i.test(pictures[i]))) continue;
    out += "<option value=\"" + h(pictures[i]) + "\"" + (pictures[i] == selected ? " selected" : "") + ">" + h(pictures[i]) + "</option>";
  }
  return out;
}
// A small view of the picture a setting names (none for a Flash banner).
function preview(picture, id) {
  if (picture === "" || /\.swf$/i.test(picture)) return "";
  return " <img src=\"Home/" + h(memberName) + "/" + h(picture) + "\" alt=\"当前图片\" height=\"32\" id=\"" + id + "\">";
}
function fileField(name, label) {
  return "<br><label for=\"f-" + name + "\">" + label + "</label> <input type=\"file\" name=\"" + name + "\" id=\"f-" + name + "\" accept=\"image/*\">";
}
var editions = settings.Editions();
var mine = "?m_id=" + u(memberId);
pageHead("网站设置");
showMessage(h(message), true);
%>
<p id="site-of">网站：<strong><%= h(memberName) %></strong> · 模板 <%= h(settings.Templet) %>
 · <a href="Home/<%= h(memberName) %>/index.asp" target="_blank" id="view-site">查看网站</a>
 · <a href="Admin_templet.asp<%= mine %>">更换模板</a> · <a href="Admin_column.asp<%= mine %>">栏目管理</a></p>
<% if (!editions.EOF) { var count = 0, links = ""; while (!editions.EOF) { count++;
     var en = String(editions("m_name"));
     links += (en == memberName ? "<strong>" + h(en) + "</strong>" : "<a href=\"Admin_site.asp?m_id=" + u(editions("id")) + "\">" + h(en) + "</a>") + " ";
     editions.MoveNext(); }
   if (count > 1) { %><p id="editions">语言版本：<%= links %></p><% } } %>
<form method="post" action="Admin_site.asp<%= mine %>" enctype="multipart/form-data" id="settings-form"><%= tokenField() %>
<input type="hidden" name="act" value="save">
<table class="form">
<tr><th><label for="title">网站标题</label></th><td><input type="text" name="title" id="title" size="40" maxlength="100" value="<%= h(s("w_Title")) %>"></td></tr>
<tr><th>公司名称</th><td><label><input type="radio" name="company_mode" value="text"<%= Number(s("w_UserComText")) == 1 ? " checked" : "" %>> 文字</label>
 <label for="f-company_text" class="sr-only">公司名称文字</label><input type="text" id="f-company_text" name="company_text" size="30" maxlength="100" value="<%= h(s("w_CompanyText")) %>">
 <label><input type="radio" name="company_mode" value="picture"<%= Number(s("w_UserComText")) == 1 ? "" : " checked" %>> 图片</label>
 <label for="f-company_picture" class="sr-only">公司名称图片</label><select id="f-company_picture" name="company_picture"><%= pictureOptions(s("w_Company"), false, true) %></select><%= preview(s("w_Company"), "company-preview") %>
 <%= fileField("company_file", "或上传公司图片") %></td></tr>
<tr><th><label for="f-logo">标志</label></th><td><select name="logo" id="f-logo"><%= pictureOptions(s("w_Logo"), false, false) %></select><%= preview(s("w_Logo"), "logo-preview") %>
 <label for="f-logo_href">链接</label> <input type="text" name="logo_href" id="f-logo_href" size="24" maxlength="255" value="<%= h(s("w_LogoHref")) %>">
 <label for="f-logo_title">提示</label> <input type="text" name="logo_title" id="f-logo_title" size="16" maxlength="100" value="<%= h(s("w_LogoTitle")) %>">
 <%= fileField("logo_file", "或上传标志图片") %></td></tr>
<tr><th><label for="f-banner">横幅</label></th><td><select name="banner" id="f-banner"><%= pictureOptions(s("w_Banner"), true, false) %></select><%= preview(s("w_Banner"), "banner-preview") %>
 <%= fileField("banner_file", "或上传横幅图片") %></td></tr>
<tr><th><label for="f-footnote">页脚</label></th><td><textarea name="footnote" id="f-footnote" rows="2" cols="60"><%= h(s("w_FootNote")) %></textarea></td></tr>
<tr><th><label for="f-icp">ICP 备案号</label></th><td><input type="text" name="icp" id="f-icp" size="24" maxlength="50" value="<%= h(s("w_ICP")) %>">
 <label for="f-icp_href">链接</label> <input type="text" name="icp_href" id="f-icp_href" size="30" maxlength="255" value="<%= h(s("w_ICPHref")) %>"></td></tr>
<tr><th><label for="f-description">网站说明</label></th><td><input type="text" name="description" id="f-description" size="60" maxlength="200" value="<%= h(s("w_Description")) %>"></td></tr>
<tr><th><label for="f-keywords">关键字</label></th><td><input type="text" name="keywords" id="f-keywords" size="60" maxlength="200" value="<%= h(s("w_Keywords")) %>"></td></tr>
<tr><th><label for="home_text">首页内容</label></th><td><textarea name="home_text" id="home_text" rows="8" cols="60"><%= h(s("w_HomeText")) %></textarea></td></tr>
</table>
<p><input type="submit" value="保存并重新生成网站" id="save"></p>
</form>
<p class="note">图片从网站的 images 目录中选取，也可以从电脑上传（JPEG、PNG、GIF 或 WebP，不超过 1 MB，计入网站空间；上传的图片代替所选的图片，上传公司图片时公司名称显示为图片）。标题、公司名称、说明、关键字和备案号不能含有引号、尖括号或反斜杠；
链接是本网站的页面文件名或 http:// 、https:// 地址。首页内容和栏目内容一样可以含有 HTML，但不能含有服务器脚本；留空时显示模板的欢迎词。</p>
<% pageFoot(); %>
