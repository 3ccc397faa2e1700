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

INSTANTIATE_TEST_SUITE_P(Backends, SweepPage, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace velmora::testing
