// A site's settings and template over real HTTP on the demo installation: who may change which site,
// the settings in the generated pages' bytes (no placeholder left), the refusals that change nothing,
// the template switch keeping the columns' content, and robots.txt and sitemap.xml.
#include <string>
#include <utility>
#include <vector>

#include "platform/database/connection.h"
#include "platform/host/request_fields.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";
// Member ids of the demo's seeded accounts. Several queries and paths below write the same ids as
// literals, such as m_id=3 for anna, so a change to the seed data has to be followed in both
// places.
constexpr int kAdmin = 1, kAnna = 3, kAnnaEng = 4, kBob = 5, kCarl = 6;

// Holds pointers to string literals only, which lets the accounts below be constexpr.
struct Login {
  const char* name;
  const char* password;
};
constexpr Login kAdminLogin{"admin", "admin123"}, kAgentLogin{"agent1", "agent123"}, kAnnaLogin{"anna", "anna123"},
    kBobLogin{"bob", "bob123"};

// The settings form as the page sends it, with the title given.
std::string SettingsForm(const std::string& title) {
  // The title is pasted in unescaped, so callers pass it already form-encoded: "Renamed+Site" is
  // stored as "Renamed Site". Other tests edit this string by position and length, and home_text
  // has to stay the last field because one test cuts the form off at "&home_text=".
  return "act=save&title=" + title +
         "&company_mode=text&company_text=Flower+Shop&company_picture=&logo=images%2Flogo.gif&logo_href=index.asp"
         "&logo_title=Home&banner=images%2Fbanner.gif&footnote=All+rights+reserved&icp=ICP+05000001"
         "&icp_href=https%3A%2F%2Fbeian.example%2F&description=Fresh+flowers+every+day"
         "&keywords=flowers%2Cplants&home_text=%3Cp%3EWelcome+to+the+shop%3C%2Fp%3E";
}

class SiteSettingsPages : public DemoServer {
 protected:
  // The code page comes from the installation's own velmora.conf, so it can be loaded only after
  // the base class has set the installation up.
  void SetUp() override {
    DemoServer::SetUp();
    code_page_ = Installation::Load(root() / "velmora.conf").code_page;
  }

  // Returns the session cookie, or an empty string when there is no response or its status is not
  // 302. Callers that depend on the session assert that the cookie is not empty or check the
  // status of the next answer.
  std::string LoginAs(const Login& login) {
    auto res = Client().Post("/Login.asp", std::string("username=") + login.name + "&password=" + login.password, kForm);
    return res && res->status == 302 ? SessionCookieOf(res) : "";
  }

  // A response reduced to what the tests compare. Status 0 means that no response came at all, so
  // an expected 200 or 302 fails instead of a null result being dereferenced.
  struct Answer {
    int status = 0;
    std::string body;
    std::string location;
  };

  // An empty cookie makes this a visitor's request. The body is decoded from the site's code page
  // so that it can be compared with the Chinese literals in this source; the Location header is
  // left as sent, with its percent escapes.
  Answer Get(const std::string& cookie, const std::string& path) {
    auto res = Client().Get(path, {{"Cookie", cookie}});
    if (!res) return {};
    return {res->status, code_page_.Decode(res->body), res->get_header_value("Location")};
  }

  // Posts the form with the session's token, taken from the page itself.
  Answer Post(const std::string& cookie, const std::string& path, const std::string& form) {
    // The token is read from the same path, query included, with the same cookie, so it belongs to
    // the session and page that the form is then posted to.
    Answer page = Get(cookie, path);
    auto res = Client().Post(path, {{"Cookie", cookie}}, "csrf_token=" + TokenIn(page.body) + "&" + form, kForm);
    if (!res) return {};
    return {res->status, code_page_.Decode(res->body), res->get_header_value("Location")};
  }

  // Asks the database rather than a page, so a test sees what was really stored even when the
  // answer was a redirect.
  std::string Title(int member) {
    return OpenDb()->Scalar("select w_Title from website where m_id=?", {Variant(int32_t{member})}).TextOrEmpty();
  }
  // Takes a path below www and returns decoded text for searching. Where a test claims that a file
  // is unchanged it uses ReadAll instead, which compares the raw bytes.
  std::string SiteFile(const std::string& path) { return code_page_.Decode(ReadAll(root() / "www" / path)); }

  // UTF-8 is only the initial value; SetUp replaces it before a test body runs.
  CodePage code_page_ = CodePage::Utf8();
};

// Each row logs in, posts the same renaming form and then looks at the title of the site aimed at.
// The rows run in order on one installation, so the renames of the allowed rows stay in place for
// the rows after them.
TEST_F(SiteSettingsPages, WhoMayChangeWhichSite) {
  struct Case {
    const char* who;
    Login login;
    const char* target;  // the page's m_id, "" for the session's own site
    int member;          // the site whose title is looked at
    bool allowed;
  } cases[] = {
      {"a member, its own site", kAnnaLogin, "", kAnna, true},
      {"a member, its own English edition", kAnnaLogin, "4", kAnnaEng, true},
      {"a member, another member's site", kAnnaLogin, "5", kBob, false},
      {"an expired member, another site", kBobLogin, "3", kAnna, false},
      {"an agent, its member's site", kAgentLogin, "6", kCarl, true},
      {"an agent, the administrator's account", kAgentLogin, "1", kAdmin, false},
      {"the administrator, any member's site", kAdminLogin, "5", kBob, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    std::string cookie = LoginAs(c.login);
    ASSERT_FALSE(cookie.empty());
    // Read inside the loop, because an earlier row may already have renamed this site and the
    // seeded title would then be the wrong thing to compare with.
    const std::string before = Title(c.member);
    // An empty target leaves the query out, which addresses the session's own site; the target "5"
    // gives /Admin_site.asp?m_id=5.
    const std::string path = std::string("/Admin_site.asp") + (*c.target ? std::string("?m_id=") + c.target : "");
    Answer answer = Post(cookie, path, SettingsForm("Renamed+Site"));
    if (c.allowed) {
      ASSERT_EQ(answer.status, 200) << answer.body << Log();
      EXPECT_NE(answer.body.find("网站设置已保存"), std::string::npos) << answer.body;
      EXPECT_EQ(Title(c.member), "Renamed Site");
    } else {
      EXPECT_EQ(answer.status, 302);
      // With start position 0, rfind can match only at the very beginning, so this is a test for a
      // prefix. The message after it is not compared here.
      EXPECT_EQ(answer.location.rfind("error.asp?msg=", 0), 0u) << answer.location;
      EXPECT_EQ(Title(c.member), before);
    }
  }
}

// One save has to reach the generated files, the page served to a visitor and the pages of every
// column. The later steps build on that state: a repeated save, then one with the home page text
// removed.
TEST_F(SiteSettingsPages, SavedSettingsFillEveryPageAndNoPlaceholderStays) {
  std::string cookie = LoginAs(kAnnaLogin);
  Answer saved = Post(cookie, "/Admin_site.asp", SettingsForm("Anna+Garden"));
  ASSERT_EQ(saved.status, 200) << saved.body << Log();

  const std::string index = SiteFile("Home/anna/index.asp");
  EXPECT_NE(index.find("<meta name=\"description\" content=\"Fresh flowers every day\">"), std::string::npos) << index;
  EXPECT_NE(index.find("<meta name=\"keywords\" content=\"flowers,plants\">"), std::string::npos);
  EXPECT_NE(index.find("<title>Anna Garden</title>"), std::string::npos);
  EXPECT_NE(index.find("<p>Welcome to the shop</p>"), std::string::npos);
  // Two fields meet in this link: icp_href supplies the address and icp the text.
  EXPECT_NE(index.find("<a href='https://beian.example/' target=_blank>ICP 05000001</a>"), std::string::npos);
  EXPECT_NE(index.find("<a href='index.asp' title='Home'><img src='images/logo.gif' border=0></a>"),
            std::string::npos);
  // An inner page puts its column's name before the site's title, while the index page above
  // carries the title alone.
  EXPECT_NE(SiteFile("Home/anna/about.asp").find("<title>公司简介 - Anna Garden</title>"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(root() / "www/Home/anna")) {
    const std::string name = entry.path().filename().string();
    // Only .asp and .htm files are looked at. The length test has to come first: for a name
    // shorter than four characters, size() - 4 would wrap round to a huge position and substr
    // would throw.
    if (name.size() < 4 || (name.substr(name.size() - 4) != ".asp" && name.substr(name.size() - 4) != ".htm")) continue;
    SCOPED_TRACE(name);
    // U+2468 marks a placeholder that was not filled in. It can be found by this search only
    // because SiteFile has decoded the page from the site's code page first.
    EXPECT_EQ(SiteFile("Home/anna/" + name).find("\u2468"), std::string::npos);
  }
  // The page the visitor gets.
  Answer shown = Get("", "/Home/anna/index.asp");
  EXPECT_EQ(shown.status, 200);
  EXPECT_NE(shown.body.find("<title>Anna Garden</title>"), std::string::npos) << shown.body;

  // Saving the same settings again leaves every page byte-identical.
  const std::string bytes = ReadAll(root() / "www/Home/anna/index.asp");
  // The title and all other fields equal those of the first save, so any difference in the bytes
  // would come from the generation itself.
  ASSERT_EQ(Post(cookie, "/Admin_site.asp", SettingsForm("Anna+Garden")).status, 200);
  EXPECT_EQ(ReadAll(root() / "www/Home/anna/index.asp"), bytes);

  // Without a home page text the template's greeting stands there.
  std::string form = SettingsForm("Anna+Garden");
  // Cuts the form before its last field and sends that field empty, so the home page text is
  // cleared and not merely left out of the request.
  form = form.substr(0, form.find("&home_text=")) + "&home_text=";
  ASSERT_EQ(Post(cookie, "/Admin_site.asp", form).status, 200);
  EXPECT_NE(SiteFile("Home/anna/index.asp").find("<p>欢迎光临本站！本页由网站生成器从模板生成。</p>"),
            std::string::npos);
}

// The title and the index page's bytes are checked after every row, so a refusal that had already
// saved or regenerated something shows up at the row that caused it.
TEST_F(SiteSettingsPages, BadSettingsAreRefusedAndChangeNothing) {
  std::string cookie = LoginAs(kAnnaLogin);
  const std::string index = ReadAll(root() / "www/Home/anna/index.asp");
  // Rows that append a field send it twice, first with the valid value from SettingsForm and then
  // with the bad one. The refusal is expected although the first value alone would be acceptable.
  // In the logo row the valid value is replaced in place; 17 is the length of "images%2Flogo.gif".
  struct Case {
    const char* what;
    std::string form;
  } cases[] = {
      {"an empty title", SettingsForm("")},
      {"a title with a quote", SettingsForm("Anna%22s")},
      {"a logo outside the images folder",
       SettingsForm("X").replace(SettingsForm("X").find("images%2Flogo.gif"), 17, "..%2Fbob%2Flogo.gif")},
      {"a banner that is no picture of the site", SettingsForm("X") + "&banner=const.asp"},
      {"server script in the footer", SettingsForm("X") + "&footnote=%3C%25+Response.Write(1)+%25%3E"},
      {"server script in the home page text", SettingsForm("X") + "&home_text=%3C%25%3D1%25%3E"},
      {"a script address as the ICP link", SettingsForm("X") + "&icp_href=javascript%3Aalert(1)"},
      {"angle brackets in the keywords", SettingsForm("X") + "&keywords=%3Cb%3E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Post supplies a valid token, so these refusals are about the settings. The missing token has
    // its own check after the loop.
    Answer answer = Post(cookie, "/Admin_site.asp", c.form);
    EXPECT_EQ(answer.status, 302) << answer.body;
    EXPECT_EQ(answer.location.rfind("error.asp?msg=", 0), 0u) << answer.location;
    EXPECT_EQ(Title(kAnna), "安娜花店");
    EXPECT_EQ(ReadAll(root() / "www/Home/anna/index.asp"), index);
  }
  // Without the session's token nothing is saved either.
  auto res = Client().Post("/Admin_site.asp", {{"Cookie", cookie}}, SettingsForm("No+Token"), kForm);
  // This request goes through Client() directly, because Post would have added the token.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(Title(kAnna), "安娜花店");
}

// Goes from the seeded template to fresh and then to blue, reading the same column after each
// switch. The company text must survive both, while the way the menu is drawn changes with the
// template.
TEST_F(SiteSettingsPages, TheTemplateSwitchKeepsTheContent) {
  std::string cookie = LoginAs(kAnnaLogin);
  Answer gallery = Get(cookie, "/Admin_templet.asp");
  ASSERT_EQ(gallery.status, 200) << gallery.body << Log();
  EXPECT_NE(gallery.body.find("id=\"templet-blue\""), std::string::npos);
  EXPECT_NE(gallery.body.find("src=\"Templet/pic/preview/fresh.png\""), std::string::npos);
  EXPECT_EQ(Client().Get("/Templet/pic/preview/fresh.png")->status, 200);

  Answer switched = Post(cookie, "/Admin_templet.asp", "act=templet&templet=fresh");
  ASSERT_EQ(switched.status, 200) << switched.body << Log();
  auto db = OpenDb();
  EXPECT_EQ(db->Scalar("select w_templet from website where m_id=3").TextOrEmpty(), "fresh");
  // Counts the member's enabled menu entries through the template they point to. Entries still
  // tied to the former template would not pass the join with tm_templet='fresh', so the count
  // shows that the menu moved along with w_templet.
  EXPECT_EQ(db->Scalar("select count(*) from menu m join Templet_Menu t on t.id=m.tm_id "
                       "where m.m_id=3 and t.tm_templet='fresh' and m.mn_enable=1")
                .ToLong(),
            7);
  Answer about = Get("", "/Home/anna/about.asp");
  ASSERT_EQ(about.status, 200) << about.body;
  EXPECT_NE(about.body.find("安娜花店成立于二〇〇五年"), std::string::npos) << about.body;
  EXPECT_NE(about.body.find("<meta name=\"viewport\""), std::string::npos);
  // The menu is real links in the page, drawn without script.
  EXPECT_NE(about.body.find("<a href=\"news.asp\">新闻中心</a>"), std::string::npos) << about.body;
  EXPECT_EQ(about.body.find("document.write"), std::string::npos);
  EXPECT_EQ(about.body.find("\u2468"), std::string::npos);
  Answer home = Get("", "/Home/anna/index.asp");
  EXPECT_NE(home.body.find("<a href=\"about.asp\">公司简介</a>"), std::string::npos) << home.body;

  ASSERT_EQ(Post(cookie, "/Admin_templet.asp", "act=templet&templet=blue").status, 200);
  about = Get("", "/Home/anna/about.asp");
  EXPECT_NE(about.body.find("安娜花店成立于二〇〇五年"), std::string::npos);
  // The blue template draws its menu by script, in contrast to the plain links checked for fresh,
  // so this shows that the pages were really generated anew from the other template.
  EXPECT_NE(about.body.find("drawMenu()"), std::string::npos);

  // The three names are one that does not exist, one that decodes to ../blue and so climbs out of
  // the folder and back to a real template, and pic, which is a folder below Templet but holds the
  // preview pictures.
  for (const char* bad : {"nothing", "..%2Fblue", "pic"}) {
    SCOPED_TRACE(bad);
    Answer refused = Post(cookie, "/Admin_templet.asp", std::string("act=templet&templet=") + bad);
    EXPECT_EQ(refused.status, 302);
    // The expected value is blue because the switch just above stored it.
    EXPECT_EQ(OpenDb()->Scalar("select w_templet from website where m_id=3").TextOrEmpty(), "blue");
  }
}

// The edition is a member row of its own, id 4, reached from anna's session by m_id without a
// second login.
TEST_F(SiteSettingsPages, AMemberSwitchesToItsEditionsFromItsOwnPanel) {
  std::string cookie = LoginAs(kAnnaLogin);
  Answer own = Get(cookie, "/Admin_site.asp");
  ASSERT_EQ(own.status, 200) << own.body << Log();
  EXPECT_NE(own.body.find("href=\"Admin_site.asp?m_id=4\">anna_Eng</a>"), std::string::npos) << own.body;
  Answer edition = Get(cookie, "/Admin_site.asp?m_id=4");
  ASSERT_EQ(edition.status, 200);
  EXPECT_NE(edition.body.find("value=\"Anna Flowers\""), std::string::npos);
  EXPECT_EQ(Get(cookie, "/Admin_column.asp?m_id=4").status, 200);
  // The main site links to the edition: its init.js names it and its template draws it.
  ASSERT_EQ(Post(cookie, "/Admin_site.asp", SettingsForm("Anna")).status, 200);
  // The save above has to come first, since it writes the init.js that is read here. Only the
  // start of the address is compared, because the rest depends on the running server.
  const std::string init = SiteFile("Home/anna/common/init.js");
  EXPECT_NE(init.find("lgEnglish=\"http://"), std::string::npos) << init;
  EXPECT_NE(init.find("function drawLanguages()"), std::string::npos);
}

TEST_F(SiteSettingsPages, RobotsAlwaysASitemapOnlyWithAnAbsoluteAddress) {
  std::string cookie = LoginAs(kAnnaLogin);
  ASSERT_EQ(Post(cookie, "/Admin_site.asp", SettingsForm("Anna")).status, 200);
  // Without a domain the site lives below /Home/anna/, so the admin folder is named with that
  // prefix. No Sitemap line is written, as there is no absolute address to put in it.
  EXPECT_EQ(ReadAll(root() / "www/Home/anna/robots.txt"), "User-agent: *\nDisallow: /Home/anna/admin/\n");
  EXPECT_FALSE(std::filesystem::exists(root() / "www/Home/anna/sitemap.xml"));

  OpenDb()->Execute("insert into site_domain (d_name, m_id, d_kind, created) values ('www.anna-flowers.cn', 3, 0, getdate())");
  // The domain was put straight into the table, which touches no file; this second save is what
  // rewrites robots.txt and creates the sitemap. With a domain of its own the site sits at the
  // root, so /Home/anna/admin/ becomes /admin/.
  ASSERT_EQ(Post(cookie, "/Admin_site.asp", SettingsForm("Anna")).status, 200);
  EXPECT_EQ(ReadAll(root() / "www/Home/anna/robots.txt"),
            "User-agent: *\nDisallow: /admin/\nSitemap: http://www.anna-flowers.cn/sitemap.xml\n");
  // The whole file is compared, so the order of the columns and the final line break count as
  // well.
  EXPECT_EQ(ReadAll(root() / "www/Home/anna/sitemap.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
            "<url><loc>http://www.anna-flowers.cn/index.asp</loc></url>\n"
            "<url><loc>http://www.anna-flowers.cn/about.asp</loc></url>\n"
            "<url><loc>http://www.anna-flowers.cn/product.asp</loc></url>\n"
            "<url><loc>http://www.anna-flowers.cn/flowers.asp</loc></url>\n"
            "<url><loc>http://www.anna-flowers.cn/plants.asp</loc></url>\n"
            "<url><loc>http://www.anna-flowers.cn/news.asp</loc></url>\n"
            "<url><loc>http://www.anna-flowers.cn/job.asp</loc></url>\n"
            "<url><loc>http://www.anna-flowers.cn/guestbook.asp</loc></url>\n"
            "</urlset>\n");
}

// The settings form as the page sends it with pictures: multipart/form-data, the pickers' choices
// and the files given (field, browser's file name, bytes).
struct SentFile {
  // The file name goes into the part's header exactly as given, path characters included. The
  // bytes are a std::string with its own length, so they may contain zeros.
  std::string field, file_name, bytes;
};
// In the body each delimiter is two more dashes followed by this text, while the Content-Type
// header names it without them.
constexpr char kBoundary[] = "----velmoraSettingsBoundary";
// The length is given because the data contains zero bytes; without it the constructor would stop
// at the first one, after eight bytes.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde", 33);

// Values are sent raw in multipart, so the title here is "Anna Garden" and not "Anna+Garden" as in
// SettingsForm. The logo and banner fields always name the stock pictures, so a file sent along
// has to win over the picker's choice.
std::string MultipartSettings(const std::string& token, const std::string& title, const std::vector<SentFile>& files) {
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"csrf_token", token}, {"act", "save"}, {"title", title}, {"company_mode", "text"},
      {"company_text", "Flower Shop"}, {"company_picture", ""}, {"logo", "images/logo.gif"}, {"logo_href", ""},
      {"logo_title", ""}, {"banner", "images/banner.gif"}, {"footnote", "All rights reserved"}, {"icp", ""},
      {"icp_href", ""}, {"description", ""}, {"keywords", ""}, {"home_text", ""}};
  std::string body;
  for (const auto& [name, value] : fields) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
            "\r\n";
  }
  for (const SentFile& file : files) {
    // Each file is declared as image/png whatever it contains, text and WebP included, so neither
    // the declared type nor the file name tells the server what it really got.
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + file.field +
            "\"; filename=\"" + file.file_name + "\"\r\nContent-Type: image/png\r\n\r\n" + file.bytes + "\r\n";
  }
  return body + "--" + kBoundary + "--\r\n";
}

class SiteSettingsUploads : public SiteSettingsPages {
 protected:
  // Works like Post, but the token travels as a part of the multipart body, and the header has to
  // name the same boundary that MultipartSettings used.
  Answer PostPictures(const std::string& cookie, const std::string& path, const std::string& title,
                      const std::vector<SentFile>& files) {
    Answer page = Get(cookie, path);
    auto res = Client().Post(path, {{"Cookie", cookie}}, MultipartSettings(TokenIn(page.body), title, files),
                             (std::string("multipart/form-data; boundary=") + kBoundary).c_str());
    if (!res) return {};
    return {res->status, code_page_.Decode(res->body), res->get_header_value("Location")};
  }
  // The message the error page is sent, decoded from the redirect's address.
  std::string ErrorMessage(const Answer& answer) {
    // The 14 characters dropped are "error.asp?msg=". Percent escapes are undone first, because
    // they carry bytes of the site's code page that only then can be decoded to text. An answer
    // that is no such redirect, or has broken escapes, gives an empty string, in which no expected
    // message is found.
    if (answer.status != 302 || answer.location.rfind("error.asp?msg=", 0) != 0) return "";
    return code_page_.Decode(PercentDecode(answer.location.substr(14), true).value_or(""));
  }
  std::vector<std::string> Uploads(const std::string& member) {
    std::vector<std::string> names;
    std::error_code error;
    // The overload with an error code yields an empty range when the folder cannot be opened, so a
    // member without an upfile folder simply has no uploads instead of the test ending in an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(root() / "www/Home" / member / "upfile", error)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // A column name cannot be bound as a parameter and is joined into the statement, so pass only
  // fixed names from the tests; the member id is bound.
  std::string Column(int member, const std::string& column) {
    return OpenDb()->Scalar("select " + column + " from website where m_id=?", {Variant(int32_t{member})}).TextOrEmpty();
  }
};

// A PNG sent as the logo is stored under a name the server chose and shown in the generated pages;
// an uploaded company picture shows the company as that picture; a replaced upload's file goes.
TEST_F(SiteSettingsUploads, AnUploadedLogoIsStoredAndShownInTheSite) {
  std::string cookie = LoginAs(kAnnaLogin);
  // The logo's name tries to climb two folders up and to end in .asp. The checks below want
  // neither: a path below upfile/ and the extension .png.
  Answer saved = PostPictures(cookie, "/Admin_site.asp", "Anna Garden",
                              {{"logo_file", "..\\..\\logo.asp", kPng}, {"company_file", "company.png", kPng}});
  ASSERT_EQ(saved.status, 200) << saved.body << Log();
  EXPECT_NE(saved.body.find("网站设置已保存"), std::string::npos) << saved.body;
  const std::string logo = Column(kAnna, "w_Logo");
  ASSERT_EQ(logo.rfind("upfile/", 0), 0u) << logo;
  EXPECT_EQ(logo.substr(logo.size() - 4), ".png");
  EXPECT_EQ(Column(kAnna, "w_Company").rfind("upfile/", 0), 0u);
  // The form itself said company_mode=text and sent a text, so the 0 shows that the uploaded
  // picture overrides that choice.
  EXPECT_EQ(Column(kAnna, "w_UserComText"), "0");
  EXPECT_EQ(Uploads("anna").size(), 2u);

  Answer shown = Get("", "/Home/anna/index.asp");
  ASSERT_EQ(shown.status, 200);
  EXPECT_NE(shown.body.find("<img src='" + logo + "' border=0>"), std::string::npos) << shown.body;
  EXPECT_NE(shown.body.find("<title>Anna Garden</title>"), std::string::npos);
  auto picture = Client().Get("/Home/anna/" + logo);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->body, kPng);

  // The page offers the upload in its picker, chosen, and a later save without a file keeps it.
  Answer form = Get(cookie, "/Admin_site.asp");
  EXPECT_NE(form.body.find("enctype=\"multipart/form-data\""), std::string::npos);
  EXPECT_NE(form.body.find("<option value=\"" + logo + "\" selected>"), std::string::npos) << form.body;
  std::string keep = SettingsForm("Kept");
  // The 22 characters replaced are "logo=images%2Flogo.gif"; the new value is the stored path, the
  // same one that the page's picker offers.
  keep.replace(keep.find("logo=images%2Flogo.gif"), 22, "logo=" + logo);
  ASSERT_EQ(Post(cookie, "/Admin_site.asp", keep).status, 200);
  EXPECT_EQ(Column(kAnna, "w_Logo"), logo);
  EXPECT_TRUE(std::filesystem::exists(root() / "www/Home/anna" / logo));

  // That save took the company back to text: its picture went. A new logo replaces the first one,
  // whose file goes too.
  ASSERT_EQ(PostPictures(cookie, "/Admin_site.asp", "Anna Garden", {{"logo_file", "new.png", kPng}}).status, 200)
      << Log();
  const std::string second = Column(kAnna, "w_Logo");
  EXPECT_NE(second, logo);
  EXPECT_FALSE(std::filesystem::exists(root() / "www/Home/anna" / logo));
  EXPECT_TRUE(std::filesystem::exists(root() / "www/Home/anna" / second));
  // Two uploads were stored at first. The save without files dropped the company picture and this
  // one replaced the logo, so only the new logo is left.
  EXPECT_EQ(Uploads("anna").size(), 1u);

  // A WebP banner (told from its bytes) is offered and kept like the others.
  const std::string webp("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0", 34);
  // The name "top" has no extension and the part is declared as image/png, so the .webp ending
  // checked below can come only from the bytes.
  ASSERT_EQ(PostPictures(cookie, "/Admin_site.asp", "Anna Garden", {{"banner_file", "top", webp}}).status, 200) << Log();
  const std::string banner = Column(kAnna, "w_Banner");
  EXPECT_EQ(banner.substr(banner.size() - 5), ".webp") << banner;
  EXPECT_NE(Get("", "/Home/anna/index.asp").body.find("<img src=" + banner + " >"), std::string::npos);
  EXPECT_NE(Get(cookie, "/Admin_site.asp").body.find("<option value=\"" + banner + "\" selected>"), std::string::npos);
}

// Refused uploads: a message on the error page, and nothing saved: no setting, no page, no file.
TEST_F(SiteSettingsUploads, RefusedUploadsSaveNothing) {
  std::string cookie = LoginAs(kAnnaLogin);
  const std::string index = ReadAll(root() / "www/Home/anna/index.asp");
  // It begins like the accepted picture and is 33 bytes over 1 MB (1048576 + 33 = 1048609), so
  // size is the only thing that sets it apart.
  const std::string too_large = kPng + std::string(1024 * 1024, 'x');
  // The row with a good logo and a bad banner shows that an upload is all or nothing: the logo
  // alone would be accepted, yet it may leave neither a file nor a setting behind.
  struct Case {
    const char* what;
    std::vector<SentFile> files;
    int space_megabytes;  // the member's space, -1 for the default
    const char* message;
  } cases[] = {
      {"a text file named .png", {{"logo_file", "logo.png", "just some text, not a picture\n"}}, -1,
       "只能上传 JPEG、PNG、GIF 或 WebP 格式的图片"},
      {"server script named .png", {{"banner_file", "banner.png", "<% Response.Write(1) %>"}}, -1,
       "只能上传 JPEG、PNG、GIF 或 WebP 格式的图片"},
      {"a picture over 1 MB", {{"logo_file", "big.png", too_large}}, -1, "图片不能超过 1 MB"},
      {"a good logo, then a bad banner", {{"logo_file", "logo.png", kPng}, {"banner_file", "b.png", "text"}}, -1,
       "只能上传 JPEG、PNG、GIF 或 WebP 格式的图片"},
      {"a site whose space is full", {{"logo_file", "logo.png", kPng}}, 0, "空间不足"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the space set by an earlier row, so that each row starts from the default; a value
    // of -1 then inserts nothing, while 0 leaves the member no room.
    OpenDb()->Execute("delete from member_space where m_id=3");
    if (c.space_megabytes >= 0) {
      OpenDb()->Execute("insert into member_space (m_id, ms_megabytes) values (3, ?)",
                        {Variant(int32_t{c.space_megabytes})});
    }
    Answer answer = PostPictures(cookie, "/Admin_site.asp", "Refused", c.files);
    EXPECT_NE(ErrorMessage(answer).find(c.message), std::string::npos)
        << answer.status << " " << ErrorMessage(answer) << answer.body;
    // The title sent with the files was "Refused", so the seeded title here shows that the text
    // fields of a refused request are dropped together with its pictures.
    EXPECT_EQ(Title(kAnna), "安娜花店");
    EXPECT_EQ(Column(kAnna, "w_Logo"), "images/logo.gif");
    EXPECT_EQ(ReadAll(root() / "www/Home/anna/index.asp"), index);
    EXPECT_TRUE(Uploads("anna").empty());
  }
}

// A member's upload changes its own site only, whatever m_id it sends; the agent uploads for its
// member.
TEST_F(SiteSettingsUploads, AMemberUploadsToItsOwnSiteOnly) {
  std::string anna = LoginAs(kAnnaLogin);
  const std::string bob_logo = Column(kBob, "w_Logo");
  Answer refused = PostPictures(anna, "/Admin_site.asp?m_id=5", "Taken", {{"logo_file", "logo.png", kPng}});
  EXPECT_EQ(refused.status, 302);
  EXPECT_EQ(refused.location.rfind("error.asp?msg=", 0), 0u) << refused.location;
  EXPECT_EQ(Column(kBob, "w_Logo"), bob_logo);
  EXPECT_TRUE(Uploads("bob").empty());
  // The file must not end up in the sender's own folder either: the request is refused as a whole,
  // not turned towards anna's site.
  EXPECT_TRUE(Uploads("anna").empty());

  std::string agent = LoginAs(kAgentLogin);
  // The agent's session uploads for member 6, and the file has to land in carl's folder.
  Answer saved = PostPictures(agent, "/Admin_site.asp?m_id=6", "Carl Shop", {{"banner_file", "top.png", kPng}});
  ASSERT_EQ(saved.status, 200) << saved.body << Log();
  EXPECT_EQ(Column(kCarl, "w_Banner").rfind("upfile/", 0), 0u);
  EXPECT_EQ(Uploads("carl").size(), 1u);
  EXPECT_TRUE(Uploads("anna").empty());
}

class SiteSettingsWithDomain : public SiteSettingsPages {
 protected:
  void Configure(Installation& installation) override { installation.domain = "http://sites.example"; }
};

// Here the domain belongs to the whole installation and not to the member, so the addresses keep
// the /Home/anna/ path after it, and robots.txt keeps that prefix in its Disallow line while still
// gaining a Sitemap line.
TEST_F(SiteSettingsWithDomain, TheSitemapUsesTheConfiguredDomain) {
  std::string cookie = LoginAs(kAnnaLogin);
  ASSERT_EQ(Post(cookie, "/Admin_site.asp", SettingsForm("Anna")).status, 200) << Log();
  const std::string sitemap = ReadAll(root() / "www/Home/anna/sitemap.xml");
  EXPECT_NE(sitemap.find("<url><loc>http://sites.example/Home/anna/about.asp</loc></url>\n"), std::string::npos)
      << sitemap;
  EXPECT_EQ(ReadAll(root() / "www/Home/anna/robots.txt"),
            "User-agent: *\nDisallow: /Home/anna/admin/\nSitemap: http://sites.example/Home/anna/sitemap.xml\n");
}

}  // namespace
}  // namespace velmora::testing
