// Pages over real HTTP: code pages of request and response, sessions through the cookie, the
// response's headers, and the error page reached through ShowError.
#include <string>

#include "platform/code_page.h"
#include "platform/host/request_fields.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// Writes each byte as % and two hex digits, letters and digits included, so the request carries
// exactly the bytes of the chosen code page. Byte 0xD5 gives 0xD5 >> 4 = 13, 'D', and 0xD5 & 15 =
// 5, '5', so "%D5"; 'a' becomes "%61".
std::string PercentEncodeBytes(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned because a high byte would be negative where char is signed, and
  // the shifted value would then index before the start of kHex.
  for (unsigned char c : bytes) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The value of the session cookie in a Set-Cookie header, "" when there is none.
std::string SessionCookie(const httplib::Result& res) {
  // An answer may carry several Set-Cookie headers, so all are looked through. The result is the
  // whole header text with its attributes: tests search it for HttpOnly or Max-Age, and
  // CookieValue cuts the id out of it.
  for (size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i) {
    std::string cookie = res->get_header_value("Set-Cookie", i);
    // The "=" is part of the prefix, so a cookie whose name merely begins with the session
    // cookie's name is not taken for it.
    std::string prefix = std::string(kSessionCookie) + "=";
    if (cookie.rfind(prefix, 0) == 0) return cookie;
  }
  return "";
}

// Takes the text between the first '=' and the first ';'. For "S=abc; Path=/" eq is 1 and semi is
// 5, so three characters from position 2 are returned, "abc". Without a ';' the rest of the string
// is taken. An empty string gives an empty string, because npos + 1 wraps to 0, so a missing
// cookie shows as an empty id.
std::string CookieValue(const std::string& set_cookie) {
  size_t eq = set_cookie.find('=');
  size_t semi = set_cookie.find(';');
  return set_cookie.substr(eq + 1, semi - eq - 1);
}

// A visit counter that several tests share: 1 means a new session, and a higher number means that
// earlier values were found. It reads "Count" and stores "count", so it also depends on keys being
// matched without regard to case.
const char kCounterPage[] =
    "<%@ LANGUAGE=\"JScript\" %><% var n = Session(\"Count\"); n = (n === undefined ? 0 : Number(n)) + 1;"
    " Session(\"count\", n); Response.Write(n); %>";

TEST_F(DemoServer, ChineseFormFieldsSurviveTheRoundTrip) {
  const std::string name = "\u5f20\u4e09\u4e30";  // three Chinese characters
  // This page names no code page and so runs in the installation's GB2312, while echo8.asp asks
  // for UTF-8 with CODEPAGE=65001. The same field names go to both, which leaves the encoding as
  // the difference.
  WritePage("t/echo.asp",
            "<%@ LANGUAGE=\"JScript\" %><%= Request.Form(\"name\") %>|<%= Request.QueryString(\"q\") %>|"
            "<%= Server.URLEncode(Request.Form(\"name\")) %>");
  WritePage("t/echo8.asp",
            "<%@ LANGUAGE=\"JScript\" CODEPAGE=65001 %><%= Request.Form(\"name\") %>|<%= Request.QueryString(\"q\") %>");
  CodePage gb = CodePage::FromName("GB2312");
  httplib::Client client = Client();

  // Each of the three characters takes two bytes here and three in UTF-8, so the two requests
  // carry 6 and 9 bytes for the same name.
  std::string gb_name = gb.Encode(name);
  auto res = client.Post("/t/echo.asp?q=" + PercentEncodeBytes(gb_name), "name=" + PercentEncodeBytes(gb_name),
                         "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << Log();
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=gb2312");
  // The third part comes from Server.URLEncode. All six GB bytes are above 0x7F, so none can stay
  // unescaped, and the result equals PercentEncodeBytes of the whole name.
  EXPECT_EQ(gb.Decode(res->body), name + "|" + name + "|" + PercentEncodeBytes(gb_name));

  auto utf8 = client.Post("/t/echo8.asp?q=" + PercentEncodeBytes(name), "name=" + PercentEncodeBytes(name),
                          "application/x-www-form-urlencoded");
  ASSERT_TRUE(utf8);
  ASSERT_EQ(utf8->status, 200) << Log();
  EXPECT_EQ(utf8->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(utf8->body, name + "|" + name);

  // UTF-8 bytes that are not GB18030 text are refused by the GB2312 page; a UTF-8 page refuses GB bytes.
  auto wrong = client.Post("/t/echo8.asp", "name=" + PercentEncodeBytes(gb_name), "application/x-www-form-urlencoded");
  ASSERT_TRUE(wrong);
  // Undecodable input is answered as a bad request, so the page does not go on with replaced or
  // garbled characters.
  EXPECT_EQ(wrong->status, 400);
}

// Members write emoji: a character outside the basic plane, from a literal, an escape or the
// request, is answered in the page's charset (UTF-8, or GB18030 for the panel's GB2312), never a 500.
TEST_F(DemoServer, CharactersOutsideTheBasicPlaneReachTheAnswer) {
  const std::string smile = "\xF0\x9F\x98\x80";
  WritePage("t/emoji8.asp", "<%@ LANGUAGE=\"JScript\" CODEPAGE=65001 %><% Response.CharSet = \"utf-8\"; %>" + smile +
                                "|<%= \"\\ud83d\\ude00\" %>|<%= Request(\"x\").length %>|<%= encodeURIComponent(Request(\"x\")) %>");
  auto utf8 = Client().Get("/t/emoji8.asp?x=%F0%9F%98%80");
  ASSERT_TRUE(utf8);
  ASSERT_EQ(utf8->status, 200) << Log();
  // The parts in order: the literal from the page's source, the escaped pair joined into one
  // character, the length 2 of the request's value in UTF-16 units, and that value percent-encoded
  // from its UTF-8 bytes.
  EXPECT_EQ(utf8->body, smile + "|" + smile + "|2|%F0%9F%98%80");

  WritePage("t/emoji.asp", "<%@ LANGUAGE=\"JScript\" %><%= \"\\ud83d\\ude00\" %>");
  auto gb = Client().Get("/t/emoji.asp");
  ASSERT_TRUE(gb);
  ASSERT_EQ(gb->status, 200) << Log();
  // GB2312 has no code for this character. The four-byte form of GB18030 carries it, although the
  // page's charset is the GB2312 default.
  EXPECT_EQ(gb->body, "\x94\x39\xFC\x36") << "U+1F600 in GB18030";
}

TEST_F(DemoServer, ShowErrorRedirectCarriesTheEncodedMessageToTheErrorPage) {
  // chklogin with the one-session switch refuses a second login of a name through ShowError.
  WritePage("chk.asp",
            "<%@ LANGUAGE=\"JScript\" %>\n<!--#include virtual=\"/conn.asp\"-->\n<%\n"
            "var cs = \"Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=\" + strSQLServer +\n"
            "  \";User ID=\" + strSQLUser + \";Password=\" + strSQLPassword + \";Initial Catalog=\" + strSQLDataBase;\n"
            "Server.CreateObject(\"velmora.chklogin\").chklogin(\"anna\", cs, true);\n"
            "Response.Write(\"recorded\");\n%>");
  httplib::Client client = Client();
  // The first request records anna as logged in and the page runs to its end. The second request
  // for the same page is the one that gets refused, so the order matters.
  auto first = client.Get("/chk.asp");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << Log();
  EXPECT_NE(first->body.find("recorded"), std::string::npos);

  // Read from the raw answer: the test client would decode the Location header.
  std::string second = RawExchange(port(), "GET /chk.asp HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(RawStatus(second), 302) << Log();
  size_t at = second.find("\r\nLocation: ");
  ASSERT_NE(at, std::string::npos);
  // "\r\nLocation: " is 12 characters long, so the value starts at at + 12. The search for its end
  // starts at at + 2 to step over the line break that at itself points to; otherwise it would find
  // that one again.
  std::string location = second.substr(at + 12, second.find("\r\n", at + 2) - at - 12);
  ASSERT_EQ(location.rfind("error.asp?msg=", 0), 0u) << location;
  EXPECT_EQ(location.find_first_of(" \x80\xff"), std::string::npos) << "only ASCII in the header";
  // The page writes "recorded" after the login call, so its absence shows that the redirect ended
  // the page there.
  EXPECT_EQ(second.find("recorded"), std::string::npos);

  CodePage gb = CodePage::FromName("GB2312");
  // The prefix "error.asp?msg=" is 14 characters, so the message starts at position 14. It is
  // still in GB2312 bytes once the percent signs are gone, hence the separate Decode below.
  std::optional<std::string> message = PercentDecode(location.substr(14), /*plus_is_space=*/true);
  ASSERT_TRUE(message);
  const std::string already = "\u8be5\u7528\u6237\u5df2\u767b\u9646";  // "this user is already logged in"
  EXPECT_NE(gb.Decode(*message).find(already), std::string::npos);

  client.set_url_encode(false);  // the address as the browser sends it
  // The redirect is relative to /chk.asp in the root folder, so a leading slash is all that it
  // takes to resolve it.
  auto shown = client.Get("/" + location);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->status, 200) << Log();
  EXPECT_EQ(shown->get_header_value("Content-Type"), "text/html; charset=gb2312");
  std::string page = gb.Decode(shown->body);
  EXPECT_NE(page.find(already), std::string::npos);
  // The message's own markup is shown as markup.
  EXPECT_NE(page.find("<a href=\"clearonline.asp\">"), std::string::npos) << page;
  EXPECT_NE(page.find("<br>"), std::string::npos);
}

TEST_F(DemoServer, ErrorPageShowsItsMessageAsText) {
  // msg goes into the address, and shown must appear in the page. The cases fix these rules:
  // strong and font tags are dropped and their text stays, br stays, a link to a local page stays
  // with its address quoted, and links to other hosts or with a script address, like other tags,
  // appear as escaped text. A leading '>' in shown is the end of the tag before the message, so
  // nothing may stand between them. An "&amp;" in the message is plain text and comes out as
  // "&amp;amp;".
  struct Case {
    const char* msg;
    const char* shown;
  } cases[] = {
      {"<strong><font color=red>stop</font></strong><br>", ">stop<br>"},
      {"<a href=Login.asp>again</a>", "<a href=\"Login.asp\">again</a>"},
      {"<a href=http://evil.example>x</a>", "&lt;a href=http://evil.example&gt;x&lt;/a&gt;"},
      {"<a href=//evil.example/Login.asp>x</a>", "&lt;a href=//evil.example/Login.asp&gt;x&lt;/a&gt;"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"<a href=\"javascript:alert(1)\">x</a>", "&lt;a href=&quot;javascript:alert(1)&quot;&gt;x&lt;/a&gt;"},
      {"<font color=\"red\" onmouseover=\"x()\">r</font>", ">r</p>"},
      {"a < b & c &amp;", "a &lt; b &amp; c &amp;amp;"},
  };
  httplib::Client client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg);
    // The messages contain characters such as '&' that would end the parameter early, so they are
    // encoded first; "a < b & c" would otherwise arrive as "a < b ".
    auto res = client.Get("/error.asp?msg=" + httplib::detail::encode_query_param(c.msg));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << Log();
    EXPECT_NE(res->body.find(c.shown), std::string::npos) << res->body;
    // This holds for every case, those with font tags as well as those without: the tag appears
    // neither as markup nor from the page itself.
    EXPECT_EQ(res->body.find("<font"), std::string::npos);
  }
  // The back link leads to the page of this host the operator came from, else to the panel's home.
  for (const auto& [referer, back] : std::vector<std::pair<std::string, std::string>>{
           {"http://127.0.0.1:" + std::to_string(port()) + "/Admin_bankadd.asp?id=3", "/Admin_bankadd.asp?id=3"},
           {"http://evil.example/Admin_bankadd.asp", "index.asp"},
           {"", "index.asp"}}) {
    SCOPED_TRACE(referer);
    httplib::Headers headers;
    // The empty string stands for a request without the header, not for one with an empty value.
    if (!referer.empty()) headers.emplace("Referer", referer);
    auto res = client.Get("/error.asp?msg=x", headers);
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("href=\"" + back + "\" id=\"back\""), std::string::npos) << res->body;
  }
}

TEST_F(DemoServer, SessionsPersistThroughTheCookie) {
  WritePage("t/count.asp", kCounterPage);
  // The page prints the session value under a third spelling of its key, then the cookie header,
  // then the session cookie asked for by name. These are the two ways by which the id could reach
  // a script.
  WritePage("t/look.asp",
            "<%@ LANGUAGE=\"JScript\" %><%= Session(\"COUNT\") %>|<%= Request.ServerVariables(\"HTTP_COOKIE\") %>|"
            "<%= Request.Cookies(\"" + std::string(kSessionCookie) + "\") %>");
  httplib::Client client = Client();

  auto first = client.Get("/t/count.asp");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << Log();
  EXPECT_EQ(first->body, "1");
  std::string set_cookie = SessionCookie(first);
  ASSERT_FALSE(set_cookie.empty());
  EXPECT_NE(set_cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(set_cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_NE(set_cookie.find("Path=/"), std::string::npos);
  std::string id = CookieValue(set_cookie);
  EXPECT_GE(id.size(), 32u);  // at least 128 bits in hex

  // The session cookie comes second in the header, so the server has to pick it out from among
  // others.
  httplib::Headers with_cookie = {{"Cookie", "theme=blue; " + std::string(kSessionCookie) + "=" + id}};
  auto second = client.Get("/t/count.asp", with_cookie);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, "2");
  // A session that is already known is not announced again; a new Set-Cookie here would mean that
  // the id had changed.
  EXPECT_TRUE(SessionCookie(second).empty());

  // The page sees the session's values (keys in any case) and other cookies, never the session id.
  auto look = client.Get("/t/look.asp", with_cookie);
  ASSERT_TRUE(look);
  EXPECT_EQ(look->body.substr(0, 2), "2|");
  EXPECT_NE(look->body.find("theme=blue"), std::string::npos);
  // The body holds the output of both cookie lookups, so this one search covers them both.
  EXPECT_EQ(look->body.find(id), std::string::npos);

  // Without the cookie, or with an unknown one, a visitor starts afresh.
  auto fresh = client.Get("/t/count.asp");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->body, "1");
  EXPECT_NE(CookieValue(SessionCookie(fresh)), id);
  // The made-up id has a plausible form but belongs to no session, so the counter starts at 1 as
  // for a new visitor.
  auto forged = client.Get("/t/count.asp", {{"Cookie", std::string(kSessionCookie) + "=" + std::string(64, 'a')}});
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->body, "1");
}

TEST_F(DemoServer, PagesThatStoreNothingCreateNoSession) {
  WritePage("t/plain.asp", "<%@ LANGUAGE=\"JScript\" %><%= Session(\"x\") === undefined ? \"none\" : \"some\" %>");
  auto res = Client().Get("/t/plain.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "none");
  EXPECT_TRUE(SessionCookie(res).empty());
  // The page reads a key but stores nothing. The server's own table is checked too, since a
  // session could be created there without a cookie being sent.
  EXPECT_EQ(server().sessions().size(), 0u);
}

TEST_F(DemoServer, SessionsEndOnAbandonAndAfterTheIdleTimeout) {
  WritePage("t/count.asp", kCounterPage);
  WritePage("t/bye.asp", "<%@ LANGUAGE=\"JScript\" %><% Session.Abandon(); %>bye");
  httplib::Client client = Client();
  auto first = client.Get("/t/count.asp");
  ASSERT_TRUE(first);
  httplib::Headers cookie = {{"Cookie", std::string(kSessionCookie) + "=" + CookieValue(SessionCookie(first))}};

  auto bye = client.Get("/t/bye.asp", cookie);
  ASSERT_TRUE(bye);
  // Max-Age=0 tells the browser to discard the cookie. The next request sends the old id all the
  // same, to show that the server has forgotten it as well.
  EXPECT_NE(SessionCookie(bye).find("Max-Age=0"), std::string::npos);
  auto after = client.Get("/t/count.asp", cookie);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "1");

  // The demo's sessions end after 20 idle minutes.
  cookie = {{"Cookie", std::string(kSessionCookie) + "=" + CookieValue(SessionCookie(after))}};
  // The clock is moved instead of waiting. After 19 idle minutes the session is still there and
  // counts to 2; another 21 minutes without a request exceed the limit of 20, and the counter
  // starts at 1 again.
  server().sessions().AdvanceClockForTesting(std::chrono::minutes(19));
  auto still = client.Get("/t/count.asp", cookie);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->body, "2");
  server().sessions().AdvanceClockForTesting(std::chrono::minutes(21));
  auto expired = client.Get("/t/count.asp", cookie);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->body, "1");
}

TEST_F(DemoServer, ALoginMovesTheSessionToANewId) {
  WritePage("t/count.asp", kCounterPage);
  // Storing UserID is what counts as a login here; the page calls nothing else. The session's id
  // is replaced as a result of that store.
  WritePage("t/signin.asp", "<%@ LANGUAGE=\"JScript\" %><% Session(\"UserID\", 7); %>in");
  httplib::Client client = Client();
  auto first = client.Get("/t/count.asp");
  ASSERT_TRUE(first);
  std::string old_id = CookieValue(SessionCookie(first));
  httplib::Headers old_cookie = {{"Cookie", std::string(kSessionCookie) + "=" + old_id}};

  auto signin = client.Get("/t/signin.asp", old_cookie);
  ASSERT_TRUE(signin);
  std::string new_id = CookieValue(SessionCookie(signin));
  ASSERT_FALSE(new_id.empty());
  EXPECT_NE(new_id, old_id);

  // The values came along; the old id is worth nothing now.
  auto with_new = client.Get("/t/count.asp", {{"Cookie", std::string(kSessionCookie) + "=" + new_id}});
  ASSERT_TRUE(with_new);
  // The count was 1 under the old id, so 2 shows that the stored values moved along with the
  // session.
  EXPECT_EQ(with_new->body, "2");
  auto with_old = client.Get("/t/count.asp", old_cookie);
  ASSERT_TRUE(with_old);
  EXPECT_EQ(with_old->body, "1");

  // Signing in again as the same account keeps the id.
  auto again = client.Get("/t/signin.asp", {{"Cookie", std::string(kSessionCookie) + "=" + new_id}});
  ASSERT_TRUE(again);
  // UserID is set to 7 again, the value it already has, so no new id is handed out.
  EXPECT_TRUE(SessionCookie(again).empty());
}

TEST_F(DemoServer, ResponsePropertiesBecomeHeaders) {
  WritePage("t/headers.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Response.ContentType = \"text/plain\"; Response.CharSet = \"utf-8\";"
            " Response.AddHeader(\"X-Demo\", \"yes\"); Response.CacheControl = \"no-cache\"; Response.Expires = -1;"
            " Response.Write(\"\\u4e2d\"); %>");
  // The address holds a character outside ASCII and a space, which both need encoding, next to
  // '?', '=' and '&', which have to stay as they are.
  WritePage("t/go.asp", "<%@ LANGUAGE=\"JScript\" %><% Response.Redirect(\"next.asp?name=\\u4e2d&x=a b\"); %>");
  httplib::Client client = Client();

  auto res = client.Get("/t/headers.asp");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << Log();
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(res->get_header_value("X-Demo"), "yes");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache");
  EXPECT_FALSE(res->get_header_value("Expires").empty());
  // The page sets headers and stores nothing in the session, so no session cookie may come with
  // them.
  EXPECT_FALSE(res->has_header("Set-Cookie"));
  EXPECT_EQ(res->body, "\u4e2d");

  // A header value or an address with a line break cannot split the header block.
  WritePage("t/bad.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Response.AddHeader(\"X-Bad\", \"a\\r\\nSet-Cookie: evil=1\"); %>x");
  WritePage("t/badgo.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Response.Redirect(\"x.asp?a=\\r\\nSet-Cookie: evil=1\"); %>");
  // Headers that frame the answer stay the server's.
  WritePage("t/framing.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Response.AddHeader(\"Content-Length\", \"abc\");"
            " Response.AddHeader(\"Transfer-Encoding\", \"chunked\"); %>framed");
  auto framed = client.Get("/t/framing.asp");
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->status, 200);
  EXPECT_EQ(framed->body, "framed");
  // "framed" has six bytes. The length is the server's own count, not the "abc" that the page
  // tried to set.
  EXPECT_EQ(framed->get_header_value("Content-Length"), "6");
  // A second request follows to show that the odd headers of the page before did not disturb the
  // server.
  auto after = client.Get("/t/headers.asp");
  ASSERT_TRUE(after) << "the server still answers";

  for (const char* path : {"/t/bad.asp", "/t/badgo.asp"}) {
    SCOPED_TRACE(path);
    auto bad = client.Get(path);
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->has_header("X-Bad"));
    // In both pages the text after the line break would show up as a Set-Cookie header if it got
    // through, so its absence is the real check. An absent Location reads as an empty string and
    // passes the next line.
    EXPECT_FALSE(bad->has_header("Set-Cookie"));
    EXPECT_EQ(bad->get_header_value("Location").find('\n'), std::string::npos);
  }

  // The page's GB2312 bytes of the character and the space, percent-encoded as a browser would send them.
  // (Read from the raw answer: the test client decodes Location headers.)
  std::string go = RawExchange(port(), "GET /t/go.asp HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(RawStatus(go), 302);
  // The character is D6 D0 in GB2312 and the space becomes %20. The line breaks at both ends of
  // the searched text fix the whole header value, so nothing may precede or follow it.
  EXPECT_NE(go.find("\r\nLocation: next.asp?name=%D6%D0&x=a%20b\r\n"), std::string::npos) << go;
}

TEST_F(DemoServer, KeepAliveServesSeveralRequestsOnOneConnection) {
  WritePage("t/ok.asp", "<%@ LANGUAGE=\"JScript\" %>ok");
  WritePage("s/a.txt", "text");
  httplib::Client client = Client();
  // One client sends eight requests, pages and static files in turn. On a shared connection a
  // wrong length in one answer would make the next be read from the wrong place, so every body is
  // compared.
  client.set_keep_alive(true);
  for (int i = 0; i < 4; ++i) {
    auto page = client.Get("/t/ok.asp");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body, "ok");
    auto file = client.Get("/s/a.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, "text");
  }
}

}  // namespace
}  // namespace velmora::testing
