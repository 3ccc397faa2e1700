// Products and news entered once in the panel (Admin_content.asp, velmora.SiteContent) over real
// HTTP: who may change which site, the desktop pages written from the mobile tables, the mobile
// product and news pages (WML and XHTML, well-formed), and bad input.
#include <string>

#include "platform/code_page.h"
#include "tests/server/demo_server.h"
#include "tests/server/xml_problems.h"

namespace velmora::testing {
namespace {

constexpr char kBoundary[] = "----velmoraContentBoundary";
constexpr char kXhtml[] = "application/vnd.wap.xhtml+xml,text/html";
constexpr char kWml[] = "text/vnd.wap.wml";
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde", 33);

std::string Field(const std::string& name, const std::string& value) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
         "\r\n";
}
std::string FilePart(const std::string& file_name, const std::string& bytes) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"picture\"; filename=\"" +
         file_name + "\"\r\nContent-Type: image/png\r\n\r\n" + bytes + "\r\n";
}

class SiteContentPages : public DemoServer {
 protected:
  std::string LoginAs(const std::string& name, const std::string& password) {
    auto login = Client().Post("/Login.asp", "username=" + name + "&password=" + password,
                               "application/x-www-form-urlencoded");
    return login ? SessionCookieOf(login) : "";
  }
  struct Answer {
    int status = 0;
    std::string body;  // UTF-8
    std::string location;
    bool Refused() const { return status == 302 && location.rfind("error.asp?msg=", 0) == 0; }
  };
  // Posts the add form (GB2312 text, as the panel's pages send it) with the page's own token.
  Answer Add(const std::string& cookie, const std::string& query, const std::string& title, const std::string& text,
             const std::string& picture = "") {
    auto form = Client().Get("/Admin_content.asp?" + query, {{"Cookie", cookie}});
    if (!form) return {};
    std::string body = Field("csrf_token", TokenIn(form->body)) + Field("action", "add") +
                       Field("title", gb_.Encode(title)) + Field("text", gb_.Encode(text));
    if (!picture.empty()) body += FilePart("..\\..\\x.asp", picture);
    body += std::string("--") + kBoundary + "--\r\n";
    auto res = Client().Post("/Admin_content.asp?" + query, {{"Cookie", cookie}}, body,
                             (std::string("multipart/form-data; boundary=") + kBoundary).c_str());
    if (!res) return {};
    return {res->status, gb_.Decode(res->body), res->get_header_value("Location")};
  }
  std::string Desktop(const std::string& path) {
    auto res = Client().Get(path);
    return res && res->status == 200 ? gb_.Decode(res->body) : "status " + std::to_string(res ? res->status : 0);
  }
  std::string Mobile(const std::string& path, const char* accept) {
    auto res = Client().Get(path, {{"Accept", accept}});
    return res && res->status == 200 ? res->body : "";
  }
  int64_t Count(const std::string& sql) { return OpenDb()->Scalar(sql).ToLong(); }

  CodePage gb_ = CodePage::FromName("GB2312");
};

// Who may add to which site: the member to its own, the agent to its members', the administrator to
// any; a member never to another's, whatever m_id it sends.
TEST_F(SiteContentPages, WhoAddsToWhichSite) {
  const struct {
    const char* who;
    const char* password;
    const char* query;
    bool allowed;
    int target;
  } cases[] = {
      {"anna", "anna123", "kind=product", true, 3},
      {"anna", "anna123", "kind=product&m_id=5", false, 5},
      {"agent1", "agent123", "kind=product&m_id=3", true, 3},
      {"admin", "admin123", "kind=product&m_id=5", true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.who) + " " + c.query);
    const int64_t before = Count("select count(*) from wap_product where userid=" + std::to_string(c.target));
    Answer a = Add(LoginAs(c.who, c.password), c.query, std::string("by ") + c.who, "text");
    const int64_t after = Count("select count(*) from wap_product where userid=" + std::to_string(c.target));
    if (c.allowed) {
      EXPECT_EQ(a.status, 200) << Log();
      EXPECT_NE(a.body.find("id=\"done\""), std::string::npos) << a.body;
      EXPECT_EQ(after, before + 1);
    } else {
      EXPECT_TRUE(a.Refused()) << a.status << " " << a.location;
      EXPECT_EQ(after, before);
    }
  }
}

// A product with a picture and a news item appear on the desktop site and on the mobile site.
TEST_F(SiteContentPages, ContentAppearsOnBothEditions) {
  const std::string anna = LoginAs("anna", "anna123");
  Answer p = Add(anna, "kind=product", "蓝色妖姬", "进口玫瑰 & 礼盒", kPng);
  ASSERT_EQ(p.status, 200) << Log();
  ASSERT_NE(p.body.find("id=\"done\""), std::string::npos) << p.body;
  Answer n = Add(anna, "kind=news", "新店开张", "第一行\n第二行");
  ASSERT_NE(n.body.find("id=\"done\""), std::string::npos) << n.body;
  const std::string id = OpenDb()->Scalar("select max(id) from wap_product where userid=3").TextOrEmpty();
  const std::string picture = OpenDb()->Scalar("select ppic from wap_product where id=" + id).TextOrEmpty();
  ASSERT_EQ(picture.rfind("/Home/anna/upfile/", 0), 0u) << picture;

  std::string list = Desktop("/Home/anna/products/index.htm");
  EXPECT_NE(list.find("<a href=\"" + id + ".htm\"><img src=\"../upfile/"), std::string::npos) << list;
  EXPECT_NE(list.find("蓝色妖姬"), std::string::npos);
  std::string item = Desktop("/Home/anna/products/" + id + ".htm");
  EXPECT_NE(item.find("进口玫瑰 &amp; 礼盒"), std::string::npos) << item;
  auto pic = Client().Get(picture);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->status, 200);
  const std::string news_id = OpenDb()->Scalar("select max(id) from wap_contents where userid=3").TextOrEmpty();
  EXPECT_NE(Desktop("/Home/anna/news/" + news_id + ".htm").find("第一行<br />\r\n第二行"), std::string::npos);
  // The demo's older products name pictures of the mobile site's folder by their bare names: the
  // desktop pages link copies of them in the site's own folder.
  EXPECT_NE(list.find("<img src=\"../upfile/rose.jpg\""), std::string::npos) << list;
  auto rose = Client().Get("/Home/anna/upfile/rose.jpg");
  ASSERT_TRUE(rose);
  EXPECT_EQ(rose->status, 200);
  EXPECT_EQ(rose->body, ReadAll(www() / "waphome" / "anna" / "upfile" / "rose.jpg"));

  const std::string q = "userid=3&username=anna&siteid=1";
  for (const char* accept : {kWml, kXhtml}) {
    SCOPED_TRACE(accept);
    std::string products = Mobile("/wap/productlist.asp?" + q, accept);
    EXPECT_NE(products.find("src=\"" + picture + "\""), std::string::npos) << products;
    EXPECT_NE(products.find("蓝色妖姬"), std::string::npos) << products;
    std::string news = Mobile("/wap/shownews.asp?" + q + "&id=" + news_id, accept);
    EXPECT_NE(news.find("第一行<br />\r\n第二行"), std::string::npos) << news;
    if (HaveXmllint() && std::string(accept) == kXhtml) {
      EXPECT_EQ(XmlProblems(root(), products), "");
      EXPECT_EQ(XmlProblems(root(), news), "");
    }
  }

  // Removed: gone from the table, the list and its own page.
  auto form = Client().Get("/Admin_content.asp?kind=product", {{"Cookie", anna}});
  auto removed = Client().Post("/Admin_content.asp?kind=product", {{"Cookie", anna}},
                               "csrf_token=" + TokenIn(form->body) + "&action=remove&id=" + id,
                               "application/x-www-form-urlencoded");
  ASSERT_TRUE(removed);
  EXPECT_EQ(Count("select count(*) from wap_product where id=" + id), 0);
  EXPECT_EQ(Desktop("/Home/anna/products/index.htm").find("蓝色妖姬"), std::string::npos);
  EXPECT_EQ(Client().Get(picture)->status, 404);
}

// Bad input: a message and nothing stored, or stored and shown exactly.
TEST_F(SiteContentPages, BadInput) {
  const std::string anna = LoginAs("anna", "anna123");
  const int64_t before = Count("select count(*) from wap_product");
  EXPECT_NE(Add(anna, "kind=product", "x", "<!-- #INCLUDE FILE=\"/conn.asp\" -->").body.find("禁止插入服务器运行脚本代码"),
            std::string::npos);
  EXPECT_NE(Add(anna, "kind=product", "x", "y", "<% Response.Write(1) %>").body.find("JPEG、PNG、GIF"), std::string::npos);
  EXPECT_NE(Add(anna, "kind=product", "", "y").body.find("标题不能为空"), std::string::npos);
  EXPECT_EQ(Count("select count(*) from wap_product"), before);

  // Characters outside GB2312 (and an emoji) reach the desktop page as character references and the
  // database exactly; the form sends them as the browser does for a GB2312 page, as references.
  Answer a = Add(anna, "kind=product", "Café 한 😀", "<b>");
  ASSERT_NE(a.body.find("id=\"done\""), std::string::npos) << a.body;
  const std::string id = OpenDb()->Scalar("select max(id) from wap_product").TextOrEmpty();
  EXPECT_EQ(OpenDb()->Scalar("select pname from wap_product where id=" + id).TextOrEmpty(), "Café 한 😀");
  std::string item = Desktop("/Home/anna/products/" + id + ".htm");
  EXPECT_NE(item.find("<title>Café &#54620; &#128512;</title>"), std::string::npos) << item;
  EXPECT_NE(item.find("&lt;b&gt;"), std::string::npos) << item;
}

// Edited, hidden and moved items: both editions follow, and a member changes only its own items.
TEST_F(SiteContentPages, EditHideAndReorder) {
  const std::string anna = LoginAs("anna", "anna123");
  ASSERT_NE(Add(anna, "kind=product", "甲花", "a").body.find("id=\"done\""), std::string::npos);
  ASSERT_NE(Add(anna, "kind=product", "乙花", "b").body.find("id=\"done\""), std::string::npos);
  const std::string first = OpenDb()->Scalar("select min(id) from wap_product where pname='甲花'").TextOrEmpty();
  const std::string second = OpenDb()->Scalar("select min(id) from wap_product where pname='乙花'").TextOrEmpty();
  auto act = [&](const std::string& cookie, const std::string& query, const std::string& fields) {
    auto form = Client().Get("/Admin_content.asp?" + query, {{"Cookie", cookie}});
    auto res = Client().Post("/Admin_content.asp?" + query, {{"Cookie", cookie}},
                             "csrf_token=" + TokenIn(form->body) + "&" + fields, "application/x-www-form-urlencoded");
    return res ? gb_.Decode(res->body) : std::string();
  };
  const std::string q = "userid=3&username=anna&siteid=1";
  auto order_ok = [&](const std::string& text, const std::string& a, const std::string& b) {
    return text.find(a) != std::string::npos && text.find(a) < text.find(b);
  };
  // Newest first, then moved down: the older one leads on both editions.
  EXPECT_TRUE(order_ok(Desktop("/Home/anna/products/index.htm"), "乙花", "甲花"));
  EXPECT_NE(act(anna, "kind=product", "action=down&id=" + second).find("id=\"done\""), std::string::npos);
  EXPECT_TRUE(order_ok(Desktop("/Home/anna/products/index.htm"), "甲花", "乙花"));
  // The mobile list shows one product a page: the first page holds the leading one.
  EXPECT_NE(Mobile("/wap/productlist.asp?" + q + "&Page=1", kXhtml).find("甲花"), std::string::npos);

  // Edited: the new text on both; the edit form shows the text as typed.
  auto edit_form = Client().Get("/Admin_content.asp?kind=product&edit=" + first, {{"Cookie", anna}});
  ASSERT_TRUE(edit_form);
  Answer edited;
  {
    std::string body = Field("csrf_token", TokenIn(edit_form->body)) + Field("action", "edit") + Field("id", first) +
                       Field("title", gb_.Encode("甲花 & 礼盒")) + Field("text", gb_.Encode("新的说明")) +
                       std::string("--") + kBoundary + "--\r\n";
    auto res = Client().Post("/Admin_content.asp?kind=product", {{"Cookie", anna}}, body,
                             (std::string("multipart/form-data; boundary=") + kBoundary).c_str());
    ASSERT_TRUE(res);
    edited = {res->status, gb_.Decode(res->body), ""};
  }
  ASSERT_NE(edited.body.find("id=\"done\""), std::string::npos) << edited.body;
  EXPECT_NE(Desktop("/Home/anna/products/" + first + ".htm").find("新的说明"), std::string::npos);
  EXPECT_NE(Desktop("/Home/anna/products/index.htm").find("甲花 &amp; 礼盒"), std::string::npos);
  auto again = Client().Get("/Admin_content.asp?kind=product&edit=" + first, {{"Cookie", anna}});
  EXPECT_NE(gb_.Decode(again->body).find("value=\"甲花 &amp; 礼盒\""), std::string::npos);

  // Hidden: gone from the desktop list, its page and the mobile list; shown again: back.
  EXPECT_NE(act(anna, "kind=product", "action=hide&id=" + first).find("id=\"done\""), std::string::npos);
  EXPECT_EQ(Desktop("/Home/anna/products/index.htm").find("甲花"), std::string::npos);
  EXPECT_EQ(Desktop("/Home/anna/products/" + first + ".htm").find("新的说明"), std::string::npos);
  for (const char* accept : {kWml, kXhtml}) {
    std::string all;
    for (int page = 1; page <= 3; ++page) all += Mobile("/wap/productlist.asp?" + q + "&Page=" + std::to_string(page), accept);
    EXPECT_EQ(all.find("甲花"), std::string::npos) << accept;
    EXPECT_NE(all.find("乙花"), std::string::npos) << accept;
  }
  act(anna, "kind=product", "action=show&id=" + first);
  EXPECT_NE(Desktop("/Home/anna/products/index.htm").find("甲花"), std::string::npos);

  // Another member's item: refused by its id, and by naming the other site.
  const std::string bob = LoginAs("bob", "bob123");
  for (const char* action : {"hide", "down", "remove"}) {
    SCOPED_TRACE(action);
    const std::string answer = act(bob, "kind=product", std::string("action=") + action + "&id=" + first);
    EXPECT_TRUE(answer.find("本网站没有这一项内容") != std::string::npos || answer.empty()) << answer;
    EXPECT_EQ(Count("select hidden from wap_product where id=" + first), 0);
    EXPECT_EQ(Count("select count(*) from wap_product where id=" + first), 1);
  }
  Client().Post("/Admin_content.asp?kind=product&m_id=3", {{"Cookie", bob}},
                             "action=hide&id=" + first, "application/x-www-form-urlencoded");
  EXPECT_EQ(Count("select hidden from wap_product where id=" + first), 0);
}

// The product and news column pages of both templates (which the generator copies for a menu item)
// link to the generated lists instead of a note about the panel.
TEST_F(SiteContentPages, ColumnPagesLinkToTheLists) {
  for (const char* templet : {"blue", "fresh"}) {
    for (const char* page : {"product.asp", "news.asp"}) {
      SCOPED_TRACE(std::string(templet) + "/" + page);
      const std::string text = gb_.Decode(ReadAll(www() / "Templet" / templet / page));
      EXPECT_EQ(text.find("中维护"), std::string::npos);
      EXPECT_NE(text.find(std::string("<a href=\"") + (page[0] == 'p' ? "products" : "news") + "/index.htm\">"),
                std::string::npos);
    }
  }
}

// A generation writes every content column's list, so that a column whose kind has no item yet
// links a page rather than a missing one.
TEST_F(SiteContentPages, GenerationWritesEveryListAlsoWithoutItems) {
  const std::string carl = LoginAs("carl", "carl123");
  ASSERT_FALSE(carl.empty()) << Log();
  auto form = Client().Get("/CreateWebSite.asp", {{"Cookie", carl}});
  ASSERT_TRUE(form);
  auto generated = Client().Post("/CreateWebSite.asp", {{"Cookie", carl}},
                                 "go=1&c=1&js=1&csrf_token=" + TokenIn(form->body), "application/x-www-form-urlencoded");
  ASSERT_TRUE(generated);
  ASSERT_EQ(generated->status, 200) << generated->body;
  for (const char* list : {"products", "news", "jobs", "pages", "downloads"}) {
    SCOPED_TRACE(list);
    auto res = Client().Get(std::string("/Home/carl/") + list + "/index.htm");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
}

}  // namespace
}  // namespace velmora::testing
