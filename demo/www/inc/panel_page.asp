<%@ LANGUAGE="JScript" %>
<%
// Helpers of the control panel's own pages: the database, HTML escaping, who is logged in, the
// page frame with the panel's menu, and links that keep a page's search.
function panelDb() {
  var conn = Server.CreateObject("ADODB.Connection");
  conn.Open("driver={SQL Server};server=" + strSQLServer + ";UID=" + strSQLUser + ";PWD=" + strSQLPassword +
            ";database=" + strSQLDataBase);
  return conn;
}
function h(v) { return Server.HTMLEncode(v === null || v === undefined ? "" : String(v)); }
function u(v) { return Server.URLEncode(v === null || v === undefined ? "" : String(v)); }
function panelLevel() { return Number(Session("UserCode") || 0); }
function panelUserId() { return Number(Session("UserID") || 0); }
// The address of this request as a path of this installation, to come back to after the login.
function currentPath() {
  var path = String(Request.ServerVariables("SCRIPT_NAME") || "/index.asp");
  var query = String(Request.ServerVariables("QUERY_STRING") || "");
  return path + (query !== "" && !posted() ? "?" + query : "");
}
// A return address is kept only when it is a path of this installation: one leading "/", no second
// "/" or "\" after it (a scheme-relative address), no backslash, no scheme, no spaces or control
// characters. Anything else gives "".
function localPath(p) {
  p = p === null || p === undefined ? "" : String(p);
  if (!/^\/(?![\/\\])/.test(p)) return "";
  if (/[\\\s\x00-\x1f\x7f]/.test(p)) return "";
  if (/^[^?#]*:/.test(p)) return "";
  if (/(^|\/)\.\.(\/|$|\?)/.test(p.split("?")[0])) return "";
  return p;
}
// The login page's address that comes back here; the home page needs no return address.
function loginAddress() {
  var back = currentPath();
  return /^\/(index\.asp)?$/i.test(back) ? "Login.asp" : "Login.asp?return=" + u(back);
}
// Sends anybody not logged in to the login page, which brings them back here.
function requirePanelLogin() {
  var id = Session("UserID");
  if (id === undefined || id === null || String(id) === "") Response.Redirect(loginAddress());
}
// A page for accounts of at least level n: a visitor logs in first; an account below the level is
// told so in the panel's frame.
function requireLevel(n) {
  requirePanelLogin();
  if (panelLevel() < n) {
    pageHead("无权使用");
    Response.Write("<p class=\"error\" role=\"alert\" id=\"message\">您的账号无权使用本页。</p>\r\n" +
                   "<p><a href=\"index.asp\">返回控制面板首页</a></p>\r\n");
    pageFoot();
    Response.End();
  }
}
function openDb() { return panelDb(); }
function levelName(level) { return level >= 6 ? "系统管理员" : level >= 2 ? "代理商" : "会员"; }
function posted() { return Request.ServerVariables("REQUEST_METHOD") == "POST"; }
function formText(name) { var v = Request.Form(name); return v === undefined || v === null ? "" : String(v); }
function queryText(name) { var v = Request.QueryString(name); return v === undefined || v === null ? "" : String(v); }
function tokenField() { return Server.CreateObject("velmora.RequestToken").Field(); }
function money(v) { return v === null || v === undefined ? "" : String(v); }
function dateText(v) {
  if (v === null || v === undefined) return "";
  var d = new Date(v);
  if (isNaN(d.getTime())) return String(v);
  function two(n) { return (n < 10 ? "0" : "") + n; }
  return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
}
// The panel's frame: HTML5 document, the account with a logout, the menu of the account's level and
// the page's own title. pageFoot closes it.
function pageHead(title) {
  Response.Write("<!DOCTYPE html>\r\n<html lang=\"zh-CN\">\r\n<head>\r\n" +
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n" +
                 "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n" +
                 "<title>" + h(title) + " - 控制面板</title>\r\n<link rel=\"stylesheet\" href=\"panel.css\">\r\n</head>\r\n<body>\r\n" +
                 "<a class=\"skip\" href=\"#main\">跳到正文</a>\r\n" +
                 "<header class=\"top\"><span class=\"brand\">控制面板</span>" +
                 "<span class=\"account\" id=\"account\">" + h(Session("UserName")) + "<small>（" + levelName(panelLevel()) + "）</small></span>" +
                 "<a href=\"logout.asp\" id=\"logout\">退出</a></header>\r\n" +
                 actingBanner() + "<div class=\"frame\">\r\n" + panelMenu() + "<main class=\"main\" id=\"main\">\r\n<h1 class=\"title\">" + h(title) + "</h1>\r\n");
}
// While an operator acts as a member (velmora.ActAsMember): who is acting for whom, and the way back.
function actingBanner() {
  var operatorName = Session("OperatorName");
  if (Session("OperatorID") === undefined || Session("OperatorID") === null) return "";
  return "<div class=\"acting\" id=\"acting-banner\">您正以会员 <strong>" + h(Session("UserName")) +
         "</strong> 的身份操作（操作员 " + h(operatorName) + "），所有操作都记录为代该会员执行。" +
         "<form class=\"inline\" method=\"post\" action=\"Admin_actas.asp\">" + tokenField() +
         "<input type=\"hidden\" name=\"action\" value=\"end\"><input type=\"submit\" id=\"acting-end\" value=\"返回我的账号\"></form></div>\r\n";
}
function pageFoot() { Response.Write("</main>\r\n</div>\r\n</body>\r\n</html>\r\n"); }
function showMessage(message, ok) {
  if (message !== "") Response.Write("<p class=\"" + (ok ? "ok" : "error") + "\" role=\"" + (ok ? "status" : "alert") + "\" id=\"message\">" + message + "</p>\r\n");
}
// A confirmation step for a destructive action: the page shows what will happen and a form that
// posts the same fields again with confirm=1 (and an optional reason), or goes back.
function confirmed() { return formText("confirm") == "1"; }
// True when the destructive POST named by `isThatAction` is to be confirmed first: it carries the
// session's token (without it the component refuses it as it stands) and not yet confirm=1.
function needsConfirmation(isThatAction) {
  return posted() && isThatAction && !confirmed() && Boolean(Server.CreateObject("velmora.RequestToken").Carried());
}
function confirmStep(what, action, fields, backHref, reasonName) {
  Response.Write("<section class=\"confirm\" id=\"confirm\" aria-labelledby=\"confirm-title\">\r\n" +
                 "<h2 id=\"confirm-title\">请确认</h2>\r\n<p>" + what + "</p>\r\n" +
                 "<form method=\"post\" action=\"" + h(action) + "\">" + tokenField() +
                 "<input type=\"hidden\" name=\"confirm\" value=\"1\">");
  for (var name in fields) Response.Write("<input type=\"hidden\" name=\"" + h(name) + "\" value=\"" + h(fields[name]) + "\">");
  if (reasonName) {
    Response.Write("<p><label for=\"reason\">原因</label><input type=\"text\" name=\"" + h(reasonName) +
                   "\" id=\"reason\" maxlength=\"100\"></p>");
  }
  Response.Write("<p><button type=\"submit\" class=\"danger\" id=\"confirm-yes\">确认</button> " +
                 "<a href=\"" + h(backHref) + "\" id=\"confirm-no\">取消</a></p></form>\r\n</section>\r\n");
}
%>
