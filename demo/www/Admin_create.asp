<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Member folder creation by an administrator: velmora.Admin_create.comnonfolder copies the common set
// chosen by the member's "shuju" (2: Templet_common2, otherwise Templet_common) and the template into
// "home/<member>"; Admin_create.ReplaceAllSymbol then fills the header placeholders of the root pages
// with values this page builds from the member's website row. Form flags "cp" and "f" as in
// CreateWebSite.asp.
requireLevel(6);
function trim(v) { return String(v === null || v === undefined ? "" : v).replace(/^ +| +$/g, ""); }
var maker = Server.CreateObject("velmora.Admin_create");
// The folder is made by a POST of this page's form (with the session's request token); the flags
// cp and f come with the form.
var name = Request.Form("name");
var message = "";
if (Request.ServerVariables("REQUEST_METHOD") == "POST" && name !== undefined && name !== "") {
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open("driver={SQL Server};server=" + strSQLServer + ";UID=" + strSQLUser + ";PWD=" + strSQLPassword +
            ";database=" + strSQLDataBase);
  var member = conn.Execute("select * from member where m_name=?", [name]);
  var site = member.EOF ? null : conn.Execute("select * from website where m_id=?", [member("id")]);
  if (member.EOF || site.EOF) {
    message = "没有这个会员或会员没有网站。";
  } else {
    var fso = Server.CreateObject("Scripting.FileSystemObject");
    maker.comnonfolder(fso, String(member("m_name")), String(site("w_templet")), member);
    var logo = "<img src='" + trim(site("w_Logo")) + "' border=0>";
    if (trim(site("w_LogoHref")) != "") {
      logo = "<a href='" + trim(site("w_LogoHref")) + "' title='" + trim(site("w_LogoTitle")) + "'>" + logo + "</a>";
    }
    var company = Number(site("w_UserComText")) == 1 ? trim(site("w_CompanyText"))
                                                     : "<img src='" + trim(site("w_Company")) + "'>";
    var banner = "<img src=" + trim(site("w_Banner")) + " >";
    var icp = trim(site("w_ICPHref")) == "" ? trim(site("w_ICP"))
            : "<a href='" + trim(site("w_ICPHref")) + "' target=_blank>" + trim(site("w_ICP")) + "</a>";
    var files = fso.GetFolder(Server.MapPath("home/" + member("m_name"))).Files;
    for (var i = 0; i < files.Count; i++) {
      var file = files.Item(i);
      var tail = String(file.Name).slice(-4);
      // conn.asp is the site include (open or closed), no page with placeholders.
      if ((tail == ".htm" || tail == ".asp") && String(file.Name).toLowerCase() != "conn.asp") {
        maker.ReplaceAllSymbol(file.Path, fso, logo, company, banner, trim(site("w_Title")),
                               trim(site("w_FootNote")), trim(site("w_Title")), trim(site("w_Title")), icp);
      }
    }
    message = "会员 " + Server.HTMLEncode(name) + " 的网站目录已建立。";
  }
  conn.Close();
}
%>
<% pageHead("建立会员目录"); %>
<% if (message != "") { %><p class="ok" role="status" id="message"><%= message %></p><% } %>
<form method="post" action="Admin_create.asp"><%= Server.CreateObject("velmora.RequestToken").Field() %>
<p><label for="name">会员名</label><input type="text" name="name" id="name" size="16" value="<%= name === undefined ? "" : Server.HTMLEncode(name) %>"></p>
<p><label><input type="checkbox" name="cp" value="1"> 先清空会员目录再复制</label>
<label><input type="checkbox" name="f" value="1"> 复制模板的全部文件夹</label></p>
<p><input type="submit" value="建立目录"></p>
</form>
<p class="hint">会员已有的网站管理文件夹保留不变。</p>
<% pageFoot(); %>
