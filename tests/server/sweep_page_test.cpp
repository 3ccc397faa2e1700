// The expired-member sweep's page over real HTTP, on both databases: each sweep, once confirmed,
// comes back to the page, which shows the sweep's message, how many members it locked or deleted
// and their names, once.
#include <string>
#include <vector>

#include "tests/server/backend_demo_server.h"

namespace velmora::testing {
namespace {

class SweepPage : public BackendDemoServer {};

TEST_P(SweepPage, EachSweepListsTheMembersItLockedOrDeleted) {
  // bob's term ended 40 days ago; carl's ends 10 days back, so only bob is past the 30 days.
  OpenDb()->Execute("update member set m_expire=dateadd(d, -10, getdate()) where m_name='carl'");
  const std::string admin = LoginAs("admin", "admin123");
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  const std::string referer = "http://127.0.0.1:" + std::to_string(port_) + "/Admin_userclose.asp";
  struct Case {
    const char* cz;
    const char* message;
    std::vector<std::string> names;
  } cases[] = {
      {"close", "已经把所有的过期用户封杀！", {"bob", "carl"}},
      {"killbf", "已经把所有的过期用户删除！", {"bob"}},
      {"kill", "已经把所有的过期用户删除！", {"carl"}},
      {"kill", "已经把所有的过期用户删除！", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cz);
    const std::string token = TokenIn(client.Get("/Admin_userclose.asp", {{"Cookie", admin}})->body);
    auto res = client.Post(std::string("/Admin_userclose.asp?cz=") + c.cz, {{"Cookie", admin}, {"Referer", referer}},
                           "csrf_token=" + token + "&confirm=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 302);
    EXPECT_EQ(res->get_header_value("Location"), std::string("Admin_userclose.asp?done=") + c.cz);

    const std::string page = PanelPage(admin, std::string("/Admin_userclose.asp?done=") + c.cz);
    EXPECT_NE(page.find(c.message), std::string::npos) << page;
    EXPECT_NE(page.find("<span id=\"swept-count\">" + std::to_string(c.names.size()) + "</span> 个会员"),
              std::string::npos)
        << page;
    // The names listed, in the page's order.
    std::vector<std::string> listed;
    if (size_t at = page.find("<ul id=\"swept\">"); at != std::string::npos) {
      const size_t end = page.find("</ul>", at);
      for (size_t li = page.find("<li>", at); li < end; li = page.find("<li>", li + 4)) {
        listed.push_back(page.substr(li + 4, page.find("</li>", li) - li - 4));
      }
    }
    EXPECT_EQ(listed, c.names) << page;
    // The report is shown once: the page again is the sweep's own page.
    const std::string again = PanelPage(admin, std::string("/Admin_userclose.asp?done=") + c.cz);
    EXPECT_EQ(again.find("id=\"sweep-report\""), std::string::npos) << again;
    EXPECT_NE(again.find("action=\"Admin_userclose.asp?cz=close\""), std::string::npos);
  }
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from member where m_name in ('bob', 'carl')").ToLong(), 0) << Log();
}

// The report names, with each member, the language editions that were locked or deleted with it; a
// member without editions is named alone.
TEST_P(SweepPage, EachMemberIsListedWithTheEditionsThatWentWithIt) {
  {
    auto db = OpenDb();
    db->Execute("update member set m_expire=dateadd(d, -10, getdate()) where m_name='carl'");
    for (const char* edition : {"bob_Eng", "bob_Big5"}) {
      db->Execute(
          "insert into member (m_name, m_password, m_level, m_regdate, m_expire, m_lock, m_money, "
          "m_webprice, "
          "m_AgentName, shuju, pifu) select ?, m_password, 1, m_regdate, m_expire, 0, 0, 0, m_AgentName, 1, "
          "1 "
          "from member where m_name='bob'",
          {Variant(edition)});
    }
  }
  const std::string admin = LoginAs("admin", "admin123");
  const std::string referer = "http://127.0.0.1:" + std::to_string(port_) + "/Admin_userclose.asp";
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30, 0);
  auto sweep = [&](const char* cz) {
    const std::string token = TokenIn(client.Get("/Admin_userclose.asp", {{"Cookie", admin}})->body);
    auto res =
        client.Post(std::string("/Admin_userclose.asp?cz=") + cz, {{"Cookie", admin}, {"Referer", referer}},
                    "csrf_token=" + token + "&confirm=1", "application/x-www-form-urlencoded");
    EXPECT_TRUE(res && res->status == 302);
    return PanelPage(admin, std::string("/Admin_userclose.asp?done=") + cz);
  };
  struct Case {
    const char* cz;
    const char* count;
    std::vector<std::string> lines;
  } cases[] = {
      {"close", "2", {"<li>bob（含语言版本 bob_Eng、bob_Big5）</li>", "<li>carl</li>"}},
      {"killbf", "1", {"<li>bob（含语言版本 bob_Eng、bob_Big5）</li>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cz);
    const std::string page = sweep(c.cz);
    EXPECT_NE(page.find(std::string("<span id=\"swept-count\">") + c.count + "</span>"), std::string::npos)
        << page;
    for (const std::string& line : c.lines)
      EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
  }
  EXPECT_EQ(OpenDb()->Scalar("select count(*) from member where m_name like 'bob%'").ToLong(), 0) << Log();
}

INSTANTIATE_TEST_SUITE_P(Backends, SweepPage, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace velmora::testing
