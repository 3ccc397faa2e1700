// How often one address may write in members' guestbooks: counted per address and member in the
// database, posts arriving at once included, with the database clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/wap/wap_fixture.h"
#include "wap/pages/lyb_limit.h"

namespace velmora::wap_test {
namespace {

class GuestbookLimitTest : public WapSiteTest {
 protected:
  // The limit's answer for one post into `member`'s guestbook from `address`, on a page of its own.
  std::string Admit(int member, const std::string& address) {
    RawRequest raw;
    raw.method = "POST";
    raw.path = "/wap/newly.asp";
    raw.query = "userid=" + std::to_string(member);
    raw.headers.emplace_back("Host", "localhost");
    raw.remote_addr = address;
    std::unique_ptr<Page> page = inst_.host().BeginPage(raw, inst_.host().NewSession(), CodePage::Utf8());
    auto limit = page->CreateObject("wap.lyb_limit");
    Args args{Variant(member)};
    std::string answer = limit->Invoke("Admit", args).TextOrEmpty();
    page->End();
    EXPECT_EQ(page->response().Body(), "") << "the limit writes nothing";
    return answer;
  }
  // Moves every counted post `minutes` into the past.
  void Age(int minutes) {
    inst_.db().Execute("update wap_lyb_post set posted_at=dateadd(mi, ?, posted_at)", {Variant(-minutes)});
  }
};

TEST_F(GuestbookLimitTest, OneAddressWritesOnlySoOftenIntoOneGuestbook) {
  for (int i = 0; i < wap::lyb_limit::kPostsPerPair; ++i) EXPECT_EQ(Admit(kAnna, "10.1.1.1"), "") << i;
  EXPECT_EQ(Admit(kAnna, "10.1.1.1"), wap::kGuestbookTooOftenMessage);
  EXPECT_EQ(Admit(kAnna, "10.1.1.2"), "") << "another address";
  EXPECT_EQ(Admit(4, "10.1.1.1"), "") << "another member's guestbook";
  Age(wap::lyb_limit::kWindowMinutes + 1);
  EXPECT_EQ(Admit(kAnna, "10.1.1.1"), "") << "the window has passed";
  Age(2 * 24 * 60);
  Admit(kAnna, "10.1.1.3");
  EXPECT_EQ(inst_.db().Scalar("select count(*) from wap_lyb_post").ToLong(), 1) << "old rows are removed";
}

TEST_F(GuestbookLimitTest, OneAddressWritesOnlySoOftenIntoAllGuestbooks) {
  int admitted = 0;
  for (int member = 100; member < 100 + wap::lyb_limit::kPostsPerAddress + 5; ++member) {
    if (Admit(member, "10.2.2.2").empty()) ++admitted;
  }
  EXPECT_EQ(admitted, wap::lyb_limit::kPostsPerAddress);
}

// Posts at once from several threads (the page processes of a host, or several hosts, share only
// the database): never more than the limit.
TEST_F(GuestbookLimitTest, PostsAtOnceDoNotSlipUnderTheLimit) {
  std::atomic<int> admitted{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 8; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (Admit(kAnna, "10.3.3.3").empty()) ++admitted;
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  EXPECT_GE(admitted, 1);
  EXPECT_LE(admitted, wap::lyb_limit::kPostsPerPair);
}

}  // namespace
}  // namespace velmora::wap_test
