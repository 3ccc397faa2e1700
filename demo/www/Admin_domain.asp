<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// Domain names of a member's site and of its language editions ("id"; a member without it works on
// itself): velmora.SiteDomains lists the bound names, binds a primary name or an alias to one of the
// sites and unbinds one. The certificate column shows what the certificate manager reports per name.
requirePanelLogin();
var domains = Server.CreateObject("velmora.SiteDomains");
var id = queryText("id");
if (id === "") id = String(panelUserId());
var message = "", done = "";
var asking = needsConfirmation(formText("action") == "unbind");
if (posted() && !asking) {
  if (formText("action") == "unbind") {
    message = domains.Unbind(id, formText("name"));
    if (message === "") done = "域名已解除绑定。";
  } else {
    message = domains.Bind(id, formText("site"), formText("name"), formText("kind"));
    if (message === "") done = "域名已绑定。请在域名服务商处把该域名解析到本服务器，并重新生成网站，让语言版本的链接使用新域名。";
  }
}
var sites = domains.Sites(id);
var names = domains.Names(id);
pageHead("域名绑定");
if (asking) {
  confirmStep("解除域名 <strong>" + h(formText("name")) + "</strong> 的绑定？访客将无法再用它打开网站；解除主域名时别名也一起解除。",
              "Admin_domain.asp?id=" + u(id), { action: "unbind", name: formText("name") }, "Admin_domain.asp?id=" + u(id));
  pageFoot();
  Response.End();
}
if (done !== "") { %><p class="ok" id="done"><%= done %></p><% } else { showMessage(message, false); } %>
<table id="domains">
<tr><th>域名</th><th>网站</th><th>类型</th><th>证书</th><th></th></tr>
<% while (!names.EOF) { var name = String(names("d_name")); %>
<tr class="domain" data-name="<%= h(name) %>"><td><a href="http://<%= h(name) %>/" target="_blank"><%= h(name) %></a></td><td><%= h(names("m_name")) %></td>
<td><%= Number(names("d_kind")) == 0 ? "主域名" : "别名（转到主域名）" %></td><td class="certificate"><%= h(domains.CertificateState(name)) %></td>
<td><form class="inline" method="post" action="Admin_domain.asp?id=<%= u(id) %>"><%= tokenField() %><input type="hidden" name="action" value="unbind"><input type="hidden" name="name" value="<%= h(name) %>"><input type="submit" value="解除"></form></td></tr>
<% names.MoveNext(); } %>
</table>
<form method="post" action="Admin_domain.asp?id=<%= u(id) %>" id="bind"><%= tokenField() %>
<input type="hidden" name="action" value="bind">
<p><label for="domain-name">绑定域名</label><input type="text" name="name" id="domain-name" size="40" maxlength="300">
<label for="domain-site">到</label><select name="site" id="domain-site">
<% while (!sites.EOF) { %><option value="<%= sites("id") %>"><%= h(sites("m_name")) %></option><% sites.MoveNext(); } %>
</select>
<label for="domain-kind">类型</label><select name="kind" id="domain-kind"><option value="0">主域名</option><option value="1">别名（如不带 www 的域名）</option></select>
<input type="submit" value="绑定"></p>
</form>
<p>每个网站（包括每个语言版本）可以有一个主域名和若干别名；访问别名时转到主域名。域名须先在域名服务商处解析到本服务器。</p>
<% pageFoot(); %>
