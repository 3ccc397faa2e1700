<%@ LANGUAGE="JScript" CODEPAGE=936 %>
<!--#include virtual="/conn.asp"-->
<!--#include virtual="/inc/panel_menu.asp"-->
<!--#include virtual="/inc/panel_page.asp"-->
<%
// The administrator's term change without charge: velmora.Admin_userinfo4 sets m_expire of member
// ?id= to year-month-day when action=save, then leaves the member's row of v_member_agent open; this
// page reads it through the component's property "Recordset".
requireLevel(6);
var id = Request.QueryString("id") || "0";
var info = Server.CreateObject("velmora.Admin_userinfo4");
var rs = info.Recordset;
%>
<% pageHead("设定使用期限"); %>
<% if (rs.EOF) { %><p class="error">没有这个会员。</p><% } else { %>
<% if (Request.QueryString("action") == "save") { %><p class="ok" role="status" id="message">会员 <%= h(rs("m_name")) %> 的到期日已设为 <%= h(dateText(rs("m_expire"))) %>（不收费）。</p><% } %>
<p>会员 <b><%= h(rs("m_name")) %></b>（代理：<%= h(rs("agent_name")) %>），到期：<%= h(dateText(rs("m_expire"))) %></p>
<% var picked = formText("newdate");
   var asking = posted() && queryText("action") == "confirm" && /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(picked);
   var parts = picked.split("-"); %>
<% if (asking) { %>
<section class="confirm" id="confirm" aria-labelledby="confirm-title">
<h2 id="confirm-title">请确认</h2>
<p>把会员 <b><%= h(rs("m_name")) %></b> 的到期日从 <%= h(dateText(rs("m_expire"))) %> 改为 <b><%= h(picked) %></b>，不收费。</p>
<form method="post" action="Admin_userinfo4.asp?action=save&amp;id=<%= u(id) %>"><%= tokenField() %>
<input type="hidden" name="year" value="<%= Number(parts[0]) %>"><input type="hidden" name="month" value="<%= Number(parts[1]) %>"><input type="hidden" name="day" value="<%= Number(parts[2]) %>">
<p><button type="submit" id="confirm-yes">确认</button> <a href="Admin_userinfo4.asp?id=<%= u(id) %>" id="confirm-no">取消</a></p>
</form>
</section>
<% } %>
<form method="post" action="Admin_userinfo4.asp?action=confirm&amp;id=<%= u(id) %>" class="card"><%= tokenField() %>
<p class="field"><label for="newdate">新的到期日</label><input type="date" name="newdate" id="newdate" required value="<%= h(asking ? picked : dateText(rs("m_expire"))) %>"></p>
<p><input type="submit" value="设置"></p>
</form>
<% } %>
<% pageFoot(); %>
