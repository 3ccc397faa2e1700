// Jobs, single content pages and downloads entered once in the panel (Admin_content.asp,
// velmora.SiteContent) over real HTTP: who may change which site, the desktop pages and the mobile
// pages (WML and XHTML, well-formed) that show them, a download's file served from both folders and
// counted against the member's space, hidden items kept off both editions, and the audit rows.
#include <cstdio>
#include <string>

#include "platform/code_page.h"
#include "tests/server/demo_server.h"
#include "tests/server/xml_problems.h"

namespace velmora::testing {
namespace {

constexpr char kBoundary[] = "----velmoraKindsBoundary";
constexpr char kXhtml[] = "application/vnd.wap.xhtml+xml,text/html";
constexpr char kWml[] = "text/vnd.wap.wml";
constexpr char kForm[] = "application/x-www-form-urlencoded";
constexpr char kMobileQuery[] = "userid=3&username=anna&siteid=1";
const std::string kPdf =
    "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";

std::string Field(const std::string& name, const std::string& value) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
         value + "\r\n";
}
std::string FilePart(const std::string& field, const std::string& file_name, const std::string& bytes) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field +
         "\"; filename=\"" + file_name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes +
         "\r\n";
}

// The mobile pages' form of a text: every character as a hexadecimal reference.
std::string Refs(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (utf8[i] & 0x3F);
    char ref[16];
    std::snprintf(ref, sizeof ref, "&#x%X;", cp);
    out += ref;
  }
  return out;
}

class ContentKindPages : public DemoServer {
 protected:
  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password, kForm);
    return login ? SessionCookieOf(login) : "";
  }
  struct Answer {
    int status = 0;
    std::string body;  // UTF-8
    std::string location;
    bool Refused() const { return status == 302 && location.rfind("error.asp?msg=", 0) == 0; }
    bool Done() const { return status == 200 && body.find("id=\"done\"") != std::string::npos; }
  };
  // Posts the add form (or, with id, the edit form) of a kind with the page's own token; a download
  // sends its file in the field "file".
  Answer Send(const std::string& cookie, const std::string& query, const std::string& title,
              const std::string& text, const std::string& file = "", const std::string& id = "") {
    auto form = Client().Get("/Admin_content.asp?" + query, {{"Cookie", cookie}});
    if (!form) return {};
    std::string body = Field("csrf_token", TokenIn(form->body)) +
                       Field("action", id.empty() ? "add" : "edit") + (id.empty() ? "" : Field("id", id)) +
                       Field("title", gb_.Encode(title)) + Field("text", gb_.Encode(text));
    if (!file.empty()) body += FilePart("file", "../../price list.asp", file);
    body += std::string("--") + kBoundary + "--\r\n";
    auto res = Client().Post("/Admin_content.asp?" + query, {{"Cookie", cookie}}, body,
                             (std::string("multipart/form-data; boundary=") + kBoundary).c_str());
    if (!res) return {};
    return {res->status, gb_.Decode(res->body), res->get_header_value("Location")};
  }
  // One of the item list's small forms (hide, show, up, down, remove).
  Answer Act(const std::string& cookie, const std::string& query, const std::string& fields) {
    auto form = Client().Get("/Admin_content.asp?" + query, {{"Cookie", cookie}});
    if (!form) return {};
    auto res = Client().Post("/Admin_content.asp?" + query, {{"Cookie", cookie}},
                             "csrf_token=" + TokenIn(form->body) + "&" + fields, kForm);
    if (!res) return {};
    return {res->status, gb_.Decode(res->body), res->get_header_value("Location")};
  }
  std::string Desktop(const std::string& path) {
    auto res = Client().Get(path);
    return res && res->status == 200 ? gb_.Decode(res->body)
                                     : "status " + std::to_string(res ? res->status : 0);
  }
  std::string Mobile(const std::string& path, const char* accept) {
    auto res = Client().Get(path, {{"Accept", accept}});
    return res && res->status == 200 ? res->body : "status " + std::to_string(res ? res->status : 0);
  }
  int64_t Count(const std::string& sql) { return OpenDb()->Scalar(sql).ToLong(); }
  std::string Text(const std::string& sql) { return OpenDb()->Scalar(sql).TextOrEmpty(); }
  // The audit rows of content changes of a site with the given act.
  int64_t Audited(int target, const std::string& act) {
    return Count("select count(*) from audit_log where al_action='content' and al_target=" +
                 std::to_string(target) + " and al_after like 'act=" + act + " %'");
  }
  uint64_t FolderBytes(const std::filesystem::path& folder) {
    uint64_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && !entry.is_symlink()) total += entry.file_size();
    }
    return total;
  }

  CodePage gb_ = CodePage::FromName("GB2312");
};

// Who may add which kind to which site: the member to its own, the agent to its members', the
// administrator to any; a member never to another's. Each change is audited with its actor.
TEST_F(ContentKindPages, WhoAddsEachKindToWhichSite) {
  const struct {
    const char* who;
    const char* password;
    int actor;
    const char* site;  // the m_id sent, "" for none
    bool allowed;
    int target;
  } cases[] = {
      {"anna", "anna123", 3, "", true, 3},
      {"anna", "anna123", 3, "5", false, 5},
      {"agent1", "agent123", 2, "3", true, 3},
      {"admin", "admin123", 1, "5", true, 5},
  };
  const struct {
    const char* kind;
    const char* table;
  } kinds[] = {{"job", "wap_contents"}, {"page", "wap_contents"}, {"download", "wap_download"}};
  for (const auto& c : cases) {
    const std::string cookie = LoginAs(c.who, c.password);
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(c.who) + " " + k.kind + " m_id=" + c.site);
      const std::string query =
          std::string("kind=") + k.kind + (*c.site ? std::string("&m_id=") + c.site : "");
      const std::string where = std::string(" where userid=") + std::to_string(c.target);
      const int64_t before = Count(std::string("select count(*) from ") + k.table + where);
      const int64_t audited = Audited(c.target, "add");
      Answer a = Send(cookie, query, std::string("by ") + c.who, "text",
                      k.kind == std::string("download") ? kPdf : "");
      const int64_t after = Count(std::string("select count(*) from ") + k.table + where);
      if (c.allowed) {
        EXPECT_TRUE(a.Done()) << a.status << " " << a.body << Log();
        EXPECT_EQ(after, before + 1);
        EXPECT_EQ(Audited(c.target, "add"), audited + 1);
        EXPECT_EQ(Count("select al_actor from audit_log where id=(select max(id) from audit_log)"), c.actor);
        EXPECT_NE(Text("select al_after from audit_log where id=(select max(id) from audit_log)")
                      .find(std::string("kind=") + k.kind),
                  std::string::npos);
      } else {
        EXPECT_TRUE(a.Refused()) << a.status << " " << a.location;
        EXPECT_EQ(after, before);
        EXPECT_EQ(Audited(c.target, "add"), audited);
      }
    }
  }
}

// A job and a single content page appear on the desktop site and on the mobile site; edited,
// hidden, moved and removed, both editions follow, and every step is audited.
TEST_F(ContentKindPages, JobsAndPagesAppearOnBothEditions) {
  const std::string anna = LoginAs("anna", "anna123");
  ASSERT_TRUE(Send(anna, "kind=job", "花艺师", "两年经验 & 爱花\n全职").Done()) << Log();
  ASSERT_TRUE(Send(anna, "kind=job", "店员", "周末班").Done());
  ASSERT_TRUE(Send(anna, "kind=page", "联系我们", "电话 010-12345678").Done());
  const std::string job = Text("select min(id) from wap_contents where userid=3 and title='花艺师'");
  const std::string page = Text("select max(id) from wap_contents where userid=3 and title='联系我们'");
  const std::string jobs_class = Text("select id from wap_classes where userid=3 and content_kind='job'");
  const std::string page_class = Text("select cid from wap_contents where id=" + page);
  ASSERT_FALSE(jobs_class.empty());
  EXPECT_EQ(Text("select classname from wap_classes where id=" + page_class), "联系我们");
  // News stays in its own class, apart from the jobs.
  ASSERT_TRUE(Send(anna, "kind=news", "新品到店", "n").Done());
  EXPECT_NE(Text("select cid from wap_contents where title='新品到店'"), jobs_class);

  // Desktop: the jobs list (newest first) and each job's page; the content page and its list.
  const std::string jobs = Desktop("/Home/anna/jobs/index.htm");
  EXPECT_NE(jobs.find("<a href=\"" + job + ".htm\">花艺师</a>"), std::string::npos) << jobs;
  EXPECT_LT(jobs.find("店员"), jobs.find("花艺师"));
  EXPECT_EQ(jobs.find("新品到店"), std::string::npos);
  EXPECT_NE(Desktop("/Home/anna/jobs/" + job + ".htm").find("两年经验 &amp; 爱花<br />\r\n全职"),
            std::string::npos);
  EXPECT_NE(Desktop("/Home/anna/pages/index.htm").find("联系我们"), std::string::npos);
  EXPECT_NE(Desktop("/Home/anna/pages/" + page + ".htm").find("电话 010-12345678"), std::string::npos);

  // Mobile: the home page lists the jobs class and the content page; the jobs list and the page.
  for (const char* accept : {kWml, kXhtml}) {
    SCOPED_TRACE(accept);
    const std::string home = Mobile(std::string("/wap/index.asp?") + kMobileQuery, accept);
    EXPECT_NE(home.find("showcontent.asp?"), std::string::npos) << home;
    EXPECT_NE(home.find("&amp;id=" + page_class + "&amp;"), std::string::npos) << home;
    EXPECT_NE(home.find(Refs("联系我们")), std::string::npos) << home;
    EXPECT_NE(home.find(Refs("招聘信息")), std::string::npos) << home;
    const std::string list =
        Mobile(std::string("/wap/newslist.asp?") + kMobileQuery + "&id=" + jobs_class, accept);
    EXPECT_NE(list.find("&amp;id=" + job + "\""), std::string::npos) << list;
    EXPECT_NE(list.find(Refs("花艺师")), std::string::npos) << list;
    const std::string shown = Mobile(std::string("/wap/shownews.asp?") + kMobileQuery + "&id=" + job, accept);
    EXPECT_NE(shown.find("两年经验 &amp; 爱花<br />\r\n全职"), std::string::npos) << shown;
    const std::string content =
        Mobile(std::string("/wap/showcontent.asp?") + kMobileQuery + "&id=" + page_class, accept);
    EXPECT_NE(content.find("电话 010-12345678"), std::string::npos) << content;
    // (The home page's &nbsp; is defined by both markups' DTDs, which xmllint does not load here.)
    if (HaveXmllint()) {
      for (const std::string* text : {&list, &shown, &content})
        EXPECT_EQ(XmlProblems(root(), *text), "") << *text;
    }
  }

  // Edited: the page's new title names its class on the mobile home page too.
  ASSERT_TRUE(Send(anna, "kind=page", "联系方式", "地址：花园路 1 号", "", page).Done());
  EXPECT_NE(Desktop("/Home/anna/pages/" + page + ".htm").find("花园路 1 号"), std::string::npos);
  EXPECT_NE(Mobile(std::string("/wap/index.asp?") + kMobileQuery, kXhtml).find(Refs("联系方式")),
            std::string::npos);
  EXPECT_EQ(Audited(3, "edit"), 1);

  // Moved: the older job leads on both editions.
  ASSERT_TRUE(Act(anna, "kind=job", "action=up&id=" + job).Done());
  const std::string moved = Desktop("/Home/anna/jobs/index.htm");
  EXPECT_LT(moved.find("花艺师"), moved.find("店员"));
  const std::string moved_mobile =
      Mobile(std::string("/wap/newslist.asp?") + kMobileQuery + "&id=" + jobs_class, kXhtml);
  EXPECT_LT(moved_mobile.find(Refs("花艺师")), moved_mobile.find(Refs("店员")));
  EXPECT_EQ(Audited(3, "up"), 1);

  // Hidden: off the desktop lists and pages, the mobile list, the mobile home page and its page.
  ASSERT_TRUE(Act(anna, "kind=job", "action=hide&id=" + job).Done());
  ASSERT_TRUE(Act(anna, "kind=page", "action=hide&id=" + page).Done());
  EXPECT_EQ(Desktop("/Home/anna/jobs/index.htm").find("花艺师"), std::string::npos);
  EXPECT_EQ(Desktop("/Home/anna/jobs/" + job + ".htm").find("两年经验"), std::string::npos);
  EXPECT_EQ(Desktop("/Home/anna/pages/index.htm").find("联系方式"), std::string::npos);
  EXPECT_EQ(Desktop("/Home/anna/pages/" + page + ".htm").find("花园路"), std::string::npos);
  for (const char* accept : {kWml, kXhtml}) {
    SCOPED_TRACE(accept);
    EXPECT_EQ(Mobile(std::string("/wap/index.asp?") + kMobileQuery, accept).find(Refs("联系方式")),
              std::string::npos);
    EXPECT_EQ(Mobile(std::string("/wap/showcontent.asp?") + kMobileQuery + "&id=" + page_class, accept)
                  .find("花园路"),
              std::string::npos);
    const std::string list =
        Mobile(std::string("/wap/newslist.asp?") + kMobileQuery + "&id=" + jobs_class, accept);
    EXPECT_EQ(list.find(Refs("花艺师")), std::string::npos);
    EXPECT_NE(list.find(Refs("店员")), std::string::npos);
    EXPECT_EQ(
        Mobile(std::string("/wap/shownews.asp?") + kMobileQuery + "&id=" + job, accept).find("两年经验"),
        std::string::npos);
  }
  EXPECT_EQ(Audited(3, "hide"), 2);
  ASSERT_TRUE(Act(anna, "kind=page", "action=show&id=" + page).Done());
  EXPECT_NE(Mobile(std::string("/wap/index.asp?") + kMobileQuery, kXhtml).find(Refs("联系方式")),
            std::string::npos);
  EXPECT_EQ(Audited(3, "show"), 1);

  // Another member's job or page: refused by its id, nothing changes.
  const std::string bob = LoginAs("bob", "bob123");
  for (const char* kind : {"job", "page"}) {
    const std::string id = kind == std::string("job") ? job : page;
    for (const char* action : {"show", "down", "remove"}) {
      SCOPED_TRACE(std::string(kind) + " " + action);
      Answer a = Act(bob, std::string("kind=") + kind, std::string("action=") + action + "&id=" + id);
      EXPECT_FALSE(a.Done());
      EXPECT_EQ(Count("select count(*) from wap_contents where id=" + id), 1);
    }
  }
  EXPECT_EQ(Count("select hidden from wap_contents where id=" + job), 1);

  // Removed: the page goes with its class, from both editions.
  ASSERT_TRUE(Act(anna, "kind=page", "action=remove&id=" + page).Done());
  EXPECT_EQ(Count("select count(*) from wap_contents where id=" + page), 0);
  EXPECT_EQ(Count("select count(*) from wap_classes where id=" + page_class), 0);
  EXPECT_EQ(Desktop("/Home/anna/pages/index.htm").find("联系方式"), std::string::npos);
  EXPECT_EQ(Mobile(std::string("/wap/index.asp?") + kMobileQuery, kXhtml).find(Refs("联系方式")),
            std::string::npos);
  EXPECT_EQ(Audited(3, "remove"), 1);
}

// A download: stored under a name the server chooses, served from the member's folder and the
// mobile pages' download folder, listed on both editions, counted against the member's space.
TEST_F(ContentKindPages, DownloadsAreServedListedAndCounted) {
  const std::string anna = LoginAs("anna", "anna123");
  ASSERT_TRUE(Send(anna, "kind=download", "价目表", "", kPdf).Done()) << Log();
  const std::string id = Text("select max(id) from wap_download where userid=3");
  std::string name = Text("select filename from wap_download where id=" + id);
  ASSERT_EQ(name.size(), std::string("20250301-0123456789abcdef.pdf").size()) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
  EXPECT_EQ(Count("select filesize from wap_download where id=" + id), static_cast<int64_t>(kPdf.size()));
  for (const std::string& address : {"/downloadfile/" + name, "/Home/anna/upfile/" + name}) {
    SCOPED_TRACE(address);
    auto file = Client().Get(address);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, kPdf);
  }
  const std::string list = Desktop("/Home/anna/downloads/index.htm");
  EXPECT_NE(list.find("<a href=\"../upfile/" + name + "\" download>价目表</a>"), std::string::npos) << list;
  for (const char* accept : {kWml, kXhtml}) {
    SCOPED_TRACE(accept);
    const std::string mobile = Mobile(std::string("/wap/download.asp?") + kMobileQuery, accept);
    EXPECT_NE(
        mobile.find("&amp;id=" + id + "&amp;Page=1\">价目表</a>(" + std::to_string(kPdf.size()) + "Byte)"),
        std::string::npos)
        << mobile;
    const std::string detail =
        Mobile(std::string("/wap/downloaddetail.asp?") + kMobileQuery + "&id=" + id, accept);
    EXPECT_NE(detail.find("<a href=\"../downloadfile/" + name + "\">下载价目表("), std::string::npos)
        << detail;
    if (HaveXmllint()) {
      EXPECT_EQ(XmlProblems(root(), mobile), "") << mobile;
      EXPECT_EQ(XmlProblems(root(), detail), "") << detail;
    }
  }

  // Wrong type, no file: a message and nothing stored.
  const int64_t before = Count("select count(*) from wap_download");
  EXPECT_NE(Send(anna, "kind=download", "程序", "",
                 std::string("\x7f"
                             "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0",
                             20))
                .body.find("只能上传图片、PDF"),
            std::string::npos);
  EXPECT_NE(Send(anna, "kind=download", "没有文件", "").body.find("请选择要上传的文件"), std::string::npos);
  EXPECT_EQ(Count("select count(*) from wap_download"), before);

  // The space: an allowance that holds one more file of 1.1 MB, not two.
  const std::string big = kPdf + std::string(1100 * 1024, ' ');
  const uint64_t used = FolderBytes(www() / "Home" / "anna");
  const int64_t megabytes = static_cast<int64_t>((used + big.size() + (1 << 20) - 1) >> 20);
  OpenDb()->Execute("insert into member_space (m_id, ms_megabytes) values (3, ?)",
                    {Variant(int32_t(megabytes))});
  ASSERT_TRUE(Send(anna, "kind=download", "大文件一", "", big).Done());
  Answer full = Send(anna, "kind=download", "大文件二", "", big);
  EXPECT_NE(full.body.find("空间不足"), std::string::npos) << full.body;
  EXPECT_EQ(Count("select count(*) from wap_download where title='大文件二'"), 0);
  // Beyond what the host takes in one request: refused before any page runs.
  Answer huge = Send(anna, "kind=download", "太大", "", kPdf + std::string(3 << 20, ' '));
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(Count("select count(*) from wap_download where title='太大'"), 0);

  // Edited with a new file: the new one offered under a new name, the old one gone from both folders.
  OpenDb()->Execute("delete from member_space where m_id=3");
  const std::string second = kPdf + "% second edition\n";
  ASSERT_TRUE(Send(anna, "kind=download", "价目表", "", second, id).Done());
  const std::string old_name = name;
  name = Text("select filename from wap_download where id=" + id);
  EXPECT_NE(name, old_name);
  EXPECT_EQ(Client().Get("/downloadfile/" + old_name)->status, 404);
  EXPECT_EQ(Client().Get("/Home/anna/upfile/" + old_name)->status, 404);
  EXPECT_EQ(Client().Get("/downloadfile/" + name)->body, second);
  EXPECT_EQ(Count("select filesize from wap_download where id=" + id), static_cast<int64_t>(second.size()));
  EXPECT_EQ(Audited(3, "edit"), 1);

  // Hidden: off both lists and the detail page; removed: the file gone from both folders.
  ASSERT_TRUE(Act(anna, "kind=download", "action=hide&id=" + id).Done());
  EXPECT_EQ(Desktop("/Home/anna/downloads/index.htm").find("价目表"), std::string::npos);
  for (const char* accept : {kWml, kXhtml}) {
    EXPECT_EQ(Mobile(std::string("/wap/download.asp?") + kMobileQuery, accept).find("价目表"),
              std::string::npos);
    EXPECT_EQ(Mobile(std::string("/wap/downloaddetail.asp?") + kMobileQuery + "&id=" + id, accept).find(name),
              std::string::npos);
  }
  ASSERT_TRUE(Act(anna, "kind=download", "action=remove&id=" + id).Done());
  EXPECT_EQ(Count("select count(*) from wap_download where id=" + id), 0);
  EXPECT_EQ(Client().Get("/downloadfile/" + name)->status, 404);
  EXPECT_EQ(Client().Get("/Home/anna/upfile/" + name)->status, 404);
  EXPECT_EQ(Audited(3, "hide"), 1);
  EXPECT_EQ(Audited(3, "remove"), 1);
}

// The job, download and content page column pages of both templates link the generated lists.
TEST_F(ContentKindPages, ColumnPagesLinkTheirLists) {
  const struct {
    const char* page;
    const char* list;
  } columns[] = {{"job.asp", "jobs/index.htm"},
                 {"download.asp", "downloads/index.htm"},
                 {"page.asp", "pages/index.htm"}};
  for (const char* templet : {"blue", "fresh"}) {
    for (const auto& c : columns) {
      SCOPED_TRACE(std::string(templet) + "/" + c.page);
      const std::string text = gb_.Decode(ReadAll(www() / "Templet" / templet / c.page));
      EXPECT_EQ(text.find("中维护"), std::string::npos);
      EXPECT_NE(text.find(std::string("<a href=\"") + c.list + "\">"), std::string::npos);
      EXPECT_EQ(Count(std::string("select count(*) from Templet_Menu where tm_templet='") + templet +
                      "' and tm_href='" + c.page + "'"),
                1);
    }
  }
}

}  // namespace
}  // namespace velmora::testing
