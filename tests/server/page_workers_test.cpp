// Fair page workers: members' pages hold only their share of the workers (all members together and
// one member), wait in their member's own queue and are refused with 503 and Retry-After when it is
// full, and a member whose pages keep running into the time limit is slowed down. The installation's
// own pages (panel, login, mobile site) are answered while members' pages loop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/http/member_penalties.h"
#include "server/http/page_workers.h"
#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

TEST(PageWorkerShares, DefaultsAndBoundsForThePoolSize) {
  struct Case {
    int threads, members, per_member;  // as configured (0: the default)
    int want_members, want_per_member;
  };
  const Case cases[] = {
      {8, 0, 0, 4, 2},
      {16, 0, 0, 8, 4},
      {64, 0, 0, 32, 16},
      {3, 0, 0, 1, 1},
      {2, 0, 0, 1, 1},
      {1, 0, 0, 1, 1},
      // Configured numbers, but never every thread for members, nor one member above all members.
      {8, 6, 3, 6, 3},
      {8, 8, 0, 7, 2},
      {8, 20, 20, 7, 7},
      {8, 2, 5, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.members) + "/" +
                 std::to_string(c.per_member));
    PageWorkerShares shares = PageWorkerShares::ForThreads(c.threads, c.members, c.per_member);
    EXPECT_EQ(shares.members, c.want_members);
    EXPECT_EQ(shares.per_member, c.want_per_member);
  }
}

TEST(MemberPenalties, PenalizedWhileEnoughStopsLieWithinTheWindow) {
  using Clock = MemberPenalties::Clock;
  MemberPenalties penalties(3, 60s);
  const Clock::time_point t0 = Clock::now();
  EXPECT_FALSE(penalties.RecordStop("anna", t0));
  EXPECT_FALSE(penalties.RecordStop("anna", t0 + 10s));
  EXPECT_FALSE(penalties.Penalized("anna", t0 + 10s));
  EXPECT_TRUE(penalties.RecordStop("anna", t0 + 20s)) << "the third stop within a minute begins it";
  EXPECT_TRUE(penalties.Penalized("anna", t0 + 20s));
  EXPECT_FALSE(penalties.Penalized("bob", t0 + 20s)) << "others are not touched";
  EXPECT_FALSE(penalties.RecordStop("anna", t0 + 30s)) << "a stop while penalized begins nothing";
  EXPECT_TRUE(penalties.Penalized("anna", t0 + 65s))
      << "the stops at 10, 20 and 30 lie within the last minute";
  EXPECT_FALSE(penalties.Penalized("anna", t0 + 71s)) << "only two lie within the last minute";
  EXPECT_FALSE(penalties.Penalized("anna", t0 + 200s));
  // Stops spread out more than the window never add up.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(penalties.RecordStop("carl", t0 + i * 31s));
  EXPECT_FALSE(penalties.Penalized("carl", t0 + 9 * 31s));

  MemberPenalties never(0, 60s);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(never.RecordStop("anna", t0));
  EXPECT_FALSE(never.Penalized("anna", t0));
}

// Jobs that wait at a gate until the test opens it.
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    open_.wait(lock, [this] { return opened_; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      opened_ = true;
    }
    open_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool opened_ = false;
};

class StartedJobs {
 public:
  void Started(const std::string& name) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      started_.push_back(name);
    }
    changed_.notify_all();
  }
  // Waits (up to a generous bound) until `count` jobs have started; returns their names so far.
  std::vector<std::string> AwaitCount(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, 20s, [&] { return started_.size() >= count; });
    return started_;
  }
  std::vector<std::string> Now() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
};

TEST(PageWorkers, MembersBeyondTheirShareWaitInTheirOwnQueueWhileTheInstallationsPagesRun) {
  RequestLog log(MakeTempDir("velmora-page-workers") / "log");
  PageWorkers workers(4, 16, {.members = 2, .per_member = 1, .member_queue = 1, .penalty_stops = 0}, log);
  Gate gate;
  StartedJobs started;
  auto blocking = [&](const std::string& name) {
    return [&, name] {
      started.Started(name);
      gate.Pass();
    };
  };
  ASSERT_EQ(workers.TryPost("anna", blocking("anna 1")), PageWorkers::kQueued);
  ASSERT_EQ(started.AwaitCount(1).size(), 1u);
  EXPECT_EQ(workers.TryPost("anna", blocking("anna 2")), PageWorkers::kQueued) << "waits in anna's queue";
  EXPECT_EQ(workers.TryPost("anna", blocking("anna 3")), PageWorkers::kMemberQueueFull);
  EXPECT_EQ(workers.TryPost("bob", blocking("bob 1")), PageWorkers::kQueued);
  ASSERT_EQ(started.AwaitCount(2).size(), 2u);
  // Members together hold their two threads now: carl waits although two threads are idle.
  EXPECT_EQ(workers.TryPost("carl", blocking("carl 1")), PageWorkers::kQueued);
  // The installation's pages run on the threads members may not take.
  std::promise<void> ran;
  EXPECT_EQ(workers.TryPost("", [&] { ran.set_value(); }), PageWorkers::kQueued);
  EXPECT_EQ(ran.get_future().wait_for(20s), std::future_status::ready);
  std::promise<void> ran_too;
  EXPECT_EQ(workers.TryPost("", [&] { ran_too.set_value(); }), PageWorkers::kQueued);
  EXPECT_EQ(ran_too.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(started.Now(), (std::vector<std::string>{"anna 1", "bob 1"}));

  // Once the gate opens, the pages that waited run.
  gate.Open();
  std::vector<std::string> all = started.AwaitCount(4);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(std::set<std::string>(all.begin() + 2, all.end()), (std::set<std::string>{"anna 2", "carl 1"}));
  workers.Stop();
  EXPECT_EQ(workers.TryPost("", [] {}), PageWorkers::kStopped);
}

// A real server whose members' pages loop.
class FairWorkers : public DemoServer {
 protected:
  static constexpr char kLoop[] = "<%@ LANGUAGE=\"JScript\" %><% while (true) {} %>";

  // Long enough that, on a busy machine under the sanitizers, the pages below come back before the
  // first loop is stopped; the penalty is tried on its own.
  void Configure(Installation& installation) override {
    installation.page_time_limit_ms = 5000;
    installation.member_queue = 2;
    installation.member_penalty_stops = 0;
  }

  struct LoopAnswers {
    std::map<int, int> statuses;
    std::vector<std::string> retry_after;  // of the 503 answers
  };

  // Sends `count` requests for the page at once, each on its own connection; the answers arrive
  // in `answers` (statuses and Retry-After headers); `first_stopped` turns true with the first 500
  // and `refused` counts the 503s.
  void SendAtOnce(const std::string& path, int count) {
    for (int i = 0; i < count; ++i) {
      senders_.emplace_back([this, path] {
        auto res = Client().Get(path);
        std::lock_guard<std::mutex> lock(mutex_);
        const int status = res ? res->status : -1;
        ++answers_.statuses[status];
        if (status == 500) first_stopped_ = true;
        if (status == 503) {
          answers_.retry_after.push_back(res->get_header_value("Retry-After"));
          ++refused_;
        }
      });
    }
  }
  // Waits (up to a generous bound) until `count` requests were refused.
  bool AwaitRefused(int count) {
    for (int i = 0; i < 1000 && refused_.load() < count; ++i) std::this_thread::sleep_for(20ms);
    return refused_.load() >= count;
  }
  LoopAnswers JoinSenders() {
    for (std::thread& sender : senders_) sender.join();
    senders_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  void TearDown() override {
    for (std::thread& sender : senders_) sender.join();
    DemoServer::TearDown();
  }

  std::string AdminCookie() {
    auto login =
        Client().Post("/Login.asp", "username=admin&password=admin123", "application/x-www-form-urlencoded");
    return login ? SessionCookieOf(login) : "";
  }

  std::atomic<bool> first_stopped_{false};
  std::atomic<int> refused_{0};

 private:
  std::mutex mutex_;
  LoopAnswers answers_;
  std::vector<std::thread> senders_;
};

TEST_F(FairWorkers, ThePanelAndOtherMembersAreAnsweredWhileOneMembersPagesLoop) {
  WritePage("Home/anna/loop.asp", kLoop);
  WritePage("Home/bob/hello.asp", "<%@ LANGUAGE=\"JScript\" %><%= \"hello from bob\" %>");
  const std::string cookie = AdminCookie();
  ASSERT_FALSE(cookie.empty()) << Log();

  // Eight workers: anna's pages may hold two of them and two more may wait in her queue; the other
  // eight requests are refused at once.
  SendAtOnce("/home/Anna/loop.asp", 12);
  ASSERT_TRUE(AwaitRefused(8)) << Log();

  struct Page {
    const char* path;
    const char* expect;
  };
  const Page pages[] = {
      {"/index.asp", "<strong>admin</strong>"},
      {"/Login.asp", "password"},
      {"/wap/index.asp?userid=3&username=anna&siteid=1", "anna"},
      {"/Home/bob/hello.asp", "hello from bob"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Page& page : pages) {
      SCOPED_TRACE(page.path);
      auto res = Client().Get(page.path, {{"Cookie", cookie}});
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200) << Log();
      EXPECT_NE(res->body.find(page.expect), std::string::npos) << res->body.substr(0, 400);
    }
  }
  EXPECT_FALSE(first_stopped_.load()) << "every page above was answered while anna's first loops still ran";

  LoopAnswers loops = JoinSenders();
  EXPECT_EQ(loops.statuses[500], 4) << "two ran at once, two waited for them";
  EXPECT_EQ(loops.statuses[503], 8);
  for (const std::string& retry_after : loops.retry_after) EXPECT_EQ(retry_after, "1");
  EXPECT_NE(Log().find("the page queue of member anna is full"), std::string::npos) << Log();
}

TEST_F(FairWorkers, WhenMembersTogetherHoldTheirShareTheInstallationKeepsItsWorkers) {
  // Two members loop at two workers each: the four workers members may hold together.
  WritePage("Home/anna/loop.asp", kLoop);
  WritePage("waphome/carl/loop.asp", kLoop);
  WritePage("Home/bob/hello.asp", "<%@ LANGUAGE=\"JScript\" %><%= \"hello from bob\" %>");
  SendAtOnce("/Home/anna/loop.asp", 4);
  SendAtOnce("/waphome/carl/loop.asp", 4);
  // Two of each run, two of each wait: nothing is refused, so give them a moment to arrive (well
  // within the time limit the loops run for).
  std::this_thread::sleep_for(1500ms);

  // bob's page waits in his queue for a member's worker; the installation's pages do not wait.
  std::atomic<bool> bob_answered{false};
  int bob_status = 0;
  std::thread bob([&] {
    auto res = Client().Get("/Home/bob/hello.asp");
    bob_status = res ? res->status : -1;
    bob_answered = true;
  });
  for (int i = 0; i < 5; ++i) {
    auto res = Client().Get("/Login.asp");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << Log();
  }
  EXPECT_FALSE(first_stopped_.load()) << "the login page was answered while the loops ran";
  bob.join();
  EXPECT_EQ(bob_status, 200) << "bob's page ran once a member's worker was free" << Log();
  LoopAnswers loops = JoinSenders();
  EXPECT_EQ(loops.statuses[500], 8) << Log();
}

// Pages that keep running into the time limit slow their member down.
class PenalizedMember : public FairWorkers {
 protected:
  void Configure(Installation& installation) override {
    installation.page_time_limit_ms = 1500;
    installation.member_queue = 8;
    installation.member_penalty_stops = 2;
    installation.member_penalty_seconds = 600;
  }
};

TEST_F(PenalizedMember, RepeatedTimeLimitStopsGiveTheMemberOneWorkerAndAShortQueue) {
  WritePage("Home/anna/loop.asp", kLoop);
  WritePage("Home/bob/hello.asp", "<%@ LANGUAGE=\"JScript\" %><%= \"hello from bob\" %>");
  // Before: anna's two pages run side by side and both are stopped at the limit.
  WritePage("waphome/anna/loop.asp", kLoop);
  SendAtOnce("/Home/anna/loop.asp", 2);
  LoopAnswers first = JoinSenders();
  ASSERT_EQ(first.statuses[500], 2) << Log();
  // The worker notes the stops just after it has handed over the answers.
  const std::string penalty =
      "member anna: 2 of its pages ran into the page time limit within 600 seconds; its pages get 1 page "
      "worker and a queue of 2";
  for (int i = 0; i < 1000 && Log().find(penalty) == std::string::npos; ++i)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(Log().find(penalty), std::string::npos) << Log();

  // Now one runs, two wait and the other seven are refused (without the penalty: two would run and
  // eight wait). The mobile pages of the member count as hers too.
  SendAtOnce("/WapHome/Anna/loop.asp", 10);
  ASSERT_TRUE(AwaitRefused(7)) << Log();
  auto other = Client().Get("/Home/bob/hello.asp");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200) << "other members are not penalized";
  LoopAnswers then = JoinSenders();
  EXPECT_EQ(then.statuses[503], 7) << Log();
  EXPECT_EQ(then.statuses[500], 3 + 2) << "the first two and the three admitted now";
}

}  // namespace
}  // namespace velmora::testing
