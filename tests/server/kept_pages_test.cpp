// Pages of text only are answered by the front from their kept bytes (text_page_cache.h), and the
// answer is the one a page worker gives: a second server on the same installation runs every page in
// a worker, and both answer every request here byte for byte alike, but for the Date and the
// validators that only the kept road gives (ETag, Last-Modified). The ETag tells which road answered.
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// A raw answer split into status line and headers (without Date) and body.
struct Wire {
  std::string head;  // every line but Date, ETag and Last-Modified
  std::string body;
  std::string etag;
  std::string last_modified;
};

Wire Split(const std::string& raw) {
  Wire wire;
  size_t end = raw.find("\r\n\r\n");
  std::string head = raw.substr(0, end);
  wire.body = end == std::string::npos ? "" : raw.substr(end + 4);
  size_t start = 0;
  while (start < head.size()) {
    size_t line_end = head.find("\r\n", start);
    if (line_end == std::string::npos) line_end = head.size();
    std::string line = head.substr(start, line_end - start);
    start = line_end + 2;
    if (line.rfind("Date: ", 0) == 0) continue;
    if (line.rfind("ETag: ", 0) == 0) {
      wire.etag = line.substr(6);
      continue;
    }
    if (line.rfind("Last-Modified: ", 0) == 0) {
      wire.last_modified = line.substr(15);
      continue;
    }
    wire.head += line + "\n";
  }
  return wire;
}

class KeptPages : public DemoServer {
 protected:
  void SetUp() override {
    DemoServer::SetUp();
    Installation installation = Installation::Load(root() / "velmora.conf");
    installation.library_dir = std::filesystem::path(VELMORA_BINARY_DIR) / "lib";
    worker_log_ = std::make_unique<RequestLog>(root().parent_path() / "worker-road.log");
    worker_road_ = std::make_unique<HttpServer>(
        installation, *worker_log_, HttpServerOptions{.threads = 2, .page_program = PageProgram(), .text_pages = false});
    worker_port_ = worker_road_->Bind({"127.0.0.1", 0});
    worker_road_->ServeInBackground();
  }
  void TearDown() override {
    worker_road_->Stop();
    worker_road_.reset();
    DemoServer::TearDown();
  }

  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password,
                               "application/x-www-form-urlencoded");
    return login ? SessionCookieOf(login) : "";
  }

  // Posts the page's own form (with its token) and returns the answer's status.
  int PostForm(const std::string& cookie, const std::string& path, const std::string& fields) {
    auto form = Client().Get(path, {{"Cookie", cookie}});
    if (!form) return 0;
    auto res = Client().Post(path, {{"Cookie", cookie}}, fields + "&csrf_token=" + TokenIn(form->body),
                             "application/x-www-form-urlencoded");
    return res ? res->status : 0;
  }

  // Generates anna's site through the control panel, as the member does.
  void GenerateAnnasSite() {
    const std::string anna = LoginAs("anna", "anna123");
    ASSERT_FALSE(anna.empty());
    ASSERT_EQ(PostForm(anna, "/CreateWebSite.asp", "go=1&c=1&js=1"), 200);
  }

  static std::string Request(const std::string& method, const std::string& target,
                             const std::string& headers = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n";
  }

  // Asks both servers; expects the same answer and returns the front's. `kept`: whether the front
  // answered from kept bytes.
  Wire Both(const std::string& target, bool kept, const std::string& method = "GET",
            const std::string& headers = "") {
    SCOPED_TRACE(method + " " + target);
    const Wire front = Split(RawExchange(port(), Request(method, target, headers)));
    const Wire worker = Split(RawExchange(worker_port_, Request(method, target, headers)));
    EXPECT_EQ(front.head, worker.head) << Log();
    EXPECT_EQ(front.body, worker.body);
    EXPECT_TRUE(worker.etag.empty());
    EXPECT_EQ(!front.etag.empty(), kept) << front.head << front.body;
    EXPECT_EQ(!front.last_modified.empty(), kept);
    return front;
  }

 private:
  std::unique_ptr<RequestLog> worker_log_;
  std::unique_ptr<HttpServer> worker_road_;
  int worker_port_ = 0;
};

TEST_F(KeptPages, TheDemoSitesPagesAnswerAsTheirWorkerWould) {
  // The generated pages are template text and the site's conn.asp, a comment for an open site; the
  // site map lists the menu with script.
  GenerateAnnasSite();
  for (const char* page : {"index.asp", "about.asp", "product.asp", "flowers.asp", "news.asp", "guestbook.asp",
                           "job.asp", "free.asp", "plants.asp"}) {
    Wire front = Both(std::string("/Home/anna/") + page, true);
    EXPECT_NE(front.head.find("Content-Type: text/html; charset=gb2312\n"), std::string::npos) << front.head;
    EXPECT_NE(front.head.find("Content-Security-Policy: sandbox"), std::string::npos) << front.head;
    EXPECT_NE(front.head.find("Cache-Control: private\n"), std::string::npos) << front.head;
  }
  Both("/home/anna/", true);
  Both("/Home/anna/index.asp?from=menu&x=%D6%D0", true);
  Both("/Home/anna/index.asp", true, "HEAD");
  Both("/Home/anna/sitemap.asp", false);
  // The installation's own pages with script keep running in workers.
  Both("/Login.asp", false);
}

TEST_F(KeptPages, ATableOfPagesTakesTheRoadItsPartsCallFor) {
  WritePage("t/script.inc", "<% Response.Write(\"from script\") %>");
  WritePage("t/text.inc", "included text\n");
  WritePage("t/bom.inc", "\xEF\xBB\xBF\xE4\xB8\xAD bom");
  struct Case {
    const char* name;
    const char* bytes;
    bool kept;
  } cases[] = {
      {"plain.asp", "just text\r\n", true},
      {"empty.asp", "", true},
      {"language.asp", "<%@ LANGUAGE=\"JScript\" %>text after the directive", true},
      {"utf8.asp", "<%@ CODEPAGE=65001 %>\xE4\xB8\xAD\xE6\x96\x87", true},
      {"gb.asp", "\xD6\xD0\xCE\xC4 text", true},
      {"vb_comment.asp", "a<% ' a comment\r\n   ' and another %>b<% Rem the end %>c<%%>d", true},
      {"js_comment.asp", "<%@ LANGUAGE=\"JScript\" %>a<% // a comment %>b", true},
      {"include_text.asp", "<!--#include file=\"text.inc\"-->after", true},
      {"include_bom.asp", "<!--#include virtual=\"/t/bom.inc\"-->", true},
      {"include_script.asp", "before<!--#include file=\"script.inc\"-->after", false},
      {"expression.asp", "a<%= \"\" %>b", false},
      {"statement.asp", "a<% x = 1 %>b", false},
      {"vb_remark_word.asp", "a<% Remark = 1 %>b", false},
      {"js_block_comment.asp", "<%@ LANGUAGE=\"JScript\" %>a<% /* c */ %>b", false},
      {"missing_include.asp", "<!--#include file=\"nowhere.inc\"-->", false},
  };
  for (const Case& c : cases) WritePage(std::string("t/") + c.name, c.bytes);
  for (const Case& c : cases) {
    Both(std::string("/t/") + c.name, c.kept);
    Both(std::string("/t/") + c.name, c.kept);  // from the kept bytes, when kept
  }
  // Fields the page's code page cannot read: the page answers 400, also on the front.
  Both("/t/plain.asp?x=%zz", false);
  // A member's page may not include the installation's conn.asp: the worker fails it.
  WritePage("Home/anna/t_conn.asp", "<!--#include virtual=\"/conn.asp\"-->text");
  Both("/Home/anna/t_conn.asp", false);
  // A session's request runs the page, so that the session's turn and lifetime stay as they were.
  const std::string session = "Cookie: VELMORA_SESSION=" + std::string(64, 'a') + "\r\n";
  Both("/t/plain.asp", false, "GET", session);
  Both("/t/plain.asp", true, "GET", "Cookie: other=1\r\n");
  Both("/t/plain.asp", false, "POST", "Content-Length: 0\r\n");
}

TEST_F(KeptPages, AChangedIncludeIsSeenByTheNextRequest) {
  WritePage("t/part.inc", "first version");
  WritePage("t/page.asp", "[<!--#include file=\"part.inc\"-->]");
  const std::filesystem::path part = www() / "t" / "part.inc";
  Wire first = Both("/t/page.asp", true);
  EXPECT_EQ(first.body, "[first version]");

  // Other bytes of the same size with the old modification time put back.
  struct stat before {};
  ASSERT_EQ(::stat(part.c_str(), &before), 0);
  WritePage("t/part.inc", "other version");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, part.c_str(), times, 0), 0);
  Wire second = Both("/t/page.asp", true);
  EXPECT_EQ(second.body, "[other version]");
  EXPECT_NE(second.etag, first.etag);

  // Script of the same size: the page now runs.
  WritePage("t/part.inc", "<%=\"scr\"%>ion");
  ASSERT_EQ(std::filesystem::file_size(part), before.st_size);
  Wire script = Both("/t/page.asp", false);
  EXPECT_EQ(script.body, "[scrion]");
  WritePage("t/part.inc", "text again");
  EXPECT_EQ(Both("/t/page.asp", true).body, "[text again]");
  std::filesystem::remove(part);
  Both("/t/page.asp", false);
}

TEST_F(KeptPages, ConditionalRequestsAreAnsweredLikeAStaticFile) {
  WritePage("t/page.asp", "kept text");
  Wire first = Both("/t/page.asp", true);
  ASSERT_FALSE(first.etag.empty());
  auto conditional = [&](const std::string& header) {
    return Split(RawExchange(port(), Request("GET", "/t/page.asp", header + "\r\n")));
  };
  EXPECT_EQ(conditional("If-None-Match: " + first.etag).head.substr(0, 12), "HTTP/1.1 304");
  EXPECT_EQ(conditional("If-None-Match: " + first.etag).body, "");
  EXPECT_EQ(conditional("If-Modified-Since: " + first.last_modified).head.substr(0, 12), "HTTP/1.1 304");
  EXPECT_EQ(conditional("If-None-Match: \"other\"").head.substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(conditional("If-Modified-Since: Thu, 01 Jan 1998 00:00:00 GMT").head.substr(0, 12), "HTTP/1.1 200");
  WritePage("t/page.asp", "new text");
  Wire changed = conditional("If-None-Match: " + first.etag);
  EXPECT_EQ(changed.head.substr(0, 12), "HTTP/1.1 200");
  EXPECT_EQ(changed.body, "new text");
}

TEST_F(KeptPages, ALockedMembersSiteClosesAndOpensOnTheNextRequest) {
  GenerateAnnasSite();
  const std::string admin = LoginAs("admin", "admin123");
  ASSERT_FALSE(admin.empty());
  auto set_lock = [&](bool locked) {
    PostForm(admin, "/admin_userco.asp", std::string("txtaction=lock&confirm=1&") + (locked ? "isNotUse=3" : "txtUnlock=3"));
    ASSERT_EQ(OpenDb()->Scalar("select m_lock from member where id=3").ToLong(), locked ? 1 : 0);
  };
  const Wire open = Both("/Home/anna/index.asp", true);
  set_lock(true);
  // The closed notice is script: the page runs in a worker.
  const Wire closed = Both("/Home/anna/index.asp", false);
  EXPECT_NE(closed.body.find("&#35813;&#32593;&#31449;"), std::string::npos) << closed.body;
  EXPECT_EQ(closed.body.find("style.css"), std::string::npos);
  set_lock(false);
  const Wire reopened = Both("/Home/anna/index.asp", true);
  EXPECT_EQ(reopened.body, open.body);
  EXPECT_NE(reopened.etag, open.etag);
  // After a regeneration the pages still answer as their worker would.
  GenerateAnnasSite();
  Both("/Home/anna/index.asp", true);
}

}  // namespace
}  // namespace velmora::testing
