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
// Sends anybody not logged in to the login page.
function requirePanelLogin() {
  var id = Session("UserID");
  if (id === undefined || id === null || String(id) === "") Response.Redirect("Login.asp");
}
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
function pageHead(title) {
  Response.Write("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n" +
                 "<title>" + h(title) + " - Velmora</title>\r\n<link rel=\"stylesheet\" href=\"panel.css\">\r\n</head>\r\n<body>\r\n" +
                 "<div class=\"top\"><a href=\"logout.asp\" id=\"logout\">退出</a>控制面板 · " + h(Session("UserName")) + "</div>\r\n" +
                 actingBanner() + panelMenu() + "<div class=\"main\">\r\n<h1 class=\"title\">" + h(title) + "</h1>\r\n");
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
function pageFoot() { Response.Write("</div>\r\n</body>\r\n</html>\r\n"); }
function showMessage(message, ok) {
  if (message !== "") Response.Write("<p class=\"" + (ok ? "ok" : "error") + "\" id=\"message\">" + message + "</p>\r\n");
}
%>
