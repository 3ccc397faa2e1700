// Where pages run: pages without script (text, includes and calls of components with literal text,
// as every page of the mobile site) in the front process, pages with script only in a worker.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/backend_demo_server.h"
#include "tests/server/demo_server.h"
#include "server/workers/page_routes.h"

namespace velmora::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The server's page worker processes: the children of this test process that run "--page-worker".
std::vector<pid_t> PageWorkerProcesses() {
  std::vector<pid_t> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state, parent;
    stat >> pid >> comm >> state >> parent;
    if (parent == std::to_string(getpid()) && args.find("--page-worker") != std::string::npos) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

// Where pages run: the mobile site's pages (calls of components only) in the front, so they answer
// while every page worker process is stopped; a page with script only in a worker.
class PagesInTheFront : public DemoServer {
 protected:
  void Configure(Installation& installation) override { installation.page_time_limit_ms = 1000; }
  static std::vector<pid_t> PageWorkers() { return PageWorkerProcesses(); }
};

TEST_F(PagesInTheFront, PagesWithoutScriptAnswerWithEveryWorkerStoppedAndPagesWithScriptNeverRunThere) {
  WritePage("t/calls.asp", "<%@ LANGUAGE=\"JScript\" %>text <% Response.Write(\"written\"); %>");
  WritePage("t/script.asp", "<%@ LANGUAGE=\"JScript\" %><% var n = 2; Response.Write(\"script \" + n); %>");
  ASSERT_EQ(Client().Get("/t/script.asp")->body, "script 2");
  const std::vector<pid_t> workers = PageWorkers();
  ASSERT_FALSE(workers.empty());
  for (pid_t pid : workers) kill(pid, SIGSTOP);

  auto calls = Client().Get("/t/calls.asp");
  auto home = Client().Get("/wap/index.asp?userid=3&username=anna&siteid=1");
  const auto asked = Clock::now();
  auto script = Client().Get("/t/script.asp");
  const auto waited = Clock::now() - asked;
  for (pid_t pid : workers) kill(pid, SIGCONT);

  ASSERT_TRUE(calls);
  EXPECT_EQ(calls->status, 200);
  EXPECT_EQ(calls->body, "text written");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  EXPECT_NE(home->body.find("<p>访问量："), std::string::npos) << home->body;
  // The page with script waited for a (stopped) worker until its time limit, and was not run here.
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 500);
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_EQ(Client().Get("/t/script.asp")->body, "script 2") << "a new worker runs it";
}

// A page is routed by what it holds now: one that gains script goes to a worker at its next
// request; one that loses its script is run in the front again once the front looks at it anew.
TEST_F(PagesInTheFront, APageThatGainsOrLosesItsScriptChangesWhereItRuns) {
  WritePage("t/changing.asp", "<%@ LANGUAGE=\"JScript\" %>text <% Response.Write(\"written\"); %>");
  ASSERT_EQ(Client().Get("/t/changing.asp")->body, "text written");
  WritePage("t/changing.asp", "<%@ LANGUAGE=\"JScript\" %><% var n = 2; Response.Write(\"script \" + n); %>");
  auto gained = Client().Get("/t/changing.asp");
  ASSERT_TRUE(gained);
  EXPECT_EQ(gained->status, 200);
  EXPECT_EQ(gained->body, "script 2") << "run by a worker";

  WritePage("t/changing.asp", "<%@ LANGUAGE=\"JScript\" %>text <% Response.Write(\"again\"); %>");
  EXPECT_EQ(Client().Get("/t/changing.asp")->body, "text again") << "a worker runs every page";
  std::this_thread::sleep_for(PageRoutes::kScriptVerdictAge + std::chrono::milliseconds(200));
  const std::vector<pid_t> workers = PageWorkers();
  ASSERT_FALSE(workers.empty());
  for (pid_t pid : workers) kill(pid, SIGSTOP);
  auto lost = Client().Get("/t/changing.asp");
  for (pid_t pid : workers) kill(pid, SIGCONT);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->status, 200);
  EXPECT_EQ(lost->body, "text again") << "run in the front while every worker is stopped";
}

// On the embedded database the installation's pages without script run on the event loop that
// received them when asked with GET: they answer while the one page thread waits for a stopped
// worker and the page queue is full; with loop pages turned off, and for a POST, they need a page
// thread like every page (503).
class PagesOnTheLoop : public DemoServer, public ::testing::WithParamInterface<bool> {
 protected:
  void Configure(Installation& installation) override { installation.page_time_limit_ms = 3000; }
  HttpServerOptions Options() const override {
    return {.threads = 1, .page_queue = 1, .page_program = PageProgram(), .loop_pages = GetParam()};
  }
};

TEST_P(PagesOnTheLoop, PagesWithoutScriptNeedNoPageThreadOnTheEmbeddedDatabase) {
  const bool on_loop = GetParam();
  WritePage("t/calls.asp", "<%@ LANGUAGE=\"JScript\" %>text <% Response.Write(\"written\"); %>");
  WritePage("t/script.asp", "<%@ LANGUAGE=\"JScript\" %><% var n = 2; Response.Write(\"script \" + n); %>");
  ASSERT_EQ(Client().Get("/t/script.asp")->body, "script 2");
  EXPECT_NE(Log().find(on_loop ? "pages without script run on the event loops (the database is the local SQLite file)"
                               : "pages without script run on the page threads"),
            std::string::npos)
      << Log();
  const std::vector<pid_t> workers = PageWorkerProcesses();
  ASSERT_FALSE(workers.empty());
  for (pid_t pid : workers) kill(pid, SIGSTOP);
  // One page with script holds the only page thread (its worker is stopped), one more fills the queue.
  std::vector<std::thread> held;
  for (int i = 0; i < 2; ++i) {
    held.emplace_back([this] { Client().Get("/t/script.asp"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  auto calls = Client().Get("/t/calls.asp");
  auto home = Client().Get("/wap/index.asp?userid=3&username=anna&siteid=1");
  // A posted form may write: it never runs on the loop, so it needs the page thread (503 here).
  auto posted = Client().Post("/t/calls.asp", "a=1", "application/x-www-form-urlencoded");
  for (pid_t pid : workers) kill(pid, SIGCONT);
  for (std::thread& t : held) t.join();
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 503);

  ASSERT_TRUE(calls);
  ASSERT_TRUE(home);
  if (on_loop) {
    EXPECT_EQ(calls->status, 200);
    EXPECT_EQ(calls->body, "text written");
    EXPECT_EQ(home->status, 200);
    EXPECT_NE(home->body.find("<p>访问量："), std::string::npos) << home->body;
  } else {
    EXPECT_EQ(calls->status, 503);
    EXPECT_EQ(home->status, 503);
  }
}

INSTANTIATE_TEST_SUITE_P(LoopPages, PagesOnTheLoop, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OnTheLoop" : "OnPageThreads"; });

// The mobile pages' reads share one read transaction, and nothing holds it once the page is over,
// whether the page answered or failed after its first read (a level that is no number): a
// checkpoint can then restart the write-ahead log.
TEST_F(PagesInTheFront, NoPageHoldsAReadTransactionOnceItIsOver) {
  auto db = OpenDb();
  db->Execute("update wap_setting set dircall=dircall where userid=3");  // pages in the log
  const std::string home = "/wap/index.asp?userid=3&username=anna&siteid=1";
  for (int i = 0; i < 20; ++i) {
    auto answered = Client().Get(home);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200);
    auto failed = Client().Get(home + "&parentid=abc");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
  }
  db->Execute("update wap_setting set dircall=dircall where userid=3");
  // busy, pages in the log, pages copied back
  QueryResult checkpoint = db->Select("PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_EQ(checkpoint.rows.size(), 1u);
  EXPECT_EQ(checkpoint.rows[0][0].ToLong(), 0) << "a connection still reads from the log";
  EXPECT_EQ(checkpoint.rows[0][1].ToLong(), 0);
}

// On a database server the pages without script stay on the page threads, whose round trips must
// not hold an event loop; on the embedded database they run on the loops. The mobile home answers
// either way.
class PagesWithoutScriptByDatabase : public BackendDemoServer {};

TEST_P(PagesWithoutScriptByDatabase, RunOnTheLoopsOnlyOnTheEmbeddedDatabase) {
  const Answer home = Get("panel.example", "/wap/index.asp?userid=3&username=anna&siteid=1");
  EXPECT_EQ(home.status, 200);
  EXPECT_NE(home.body.find("<p>访问量："), std::string::npos) << home.body;
  const bool embedded = std::string(GetParam()) == "sqlite";
  EXPECT_NE(Log().find(embedded ? "pages without script run on the event loops" : "pages without script run on the page threads"),
            std::string::npos)
      << Log();
}

INSTANTIATE_TEST_SUITE_P(Backends, PagesWithoutScriptByDatabase, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace velmora::testing
