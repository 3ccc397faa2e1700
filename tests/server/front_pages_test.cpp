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
#include <vector>

#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Where pages run: the mobile site's pages (calls of components only) in the front, so they answer
// while every page worker process is stopped; a page with script only in a worker.
class PagesInTheFront : public DemoServer {
 protected:
  void Configure(Installation& installation) override { installation.page_time_limit_ms = 1000; }

  // The server's page worker processes: the children of this test process that run "--page-worker".
  static std::vector<pid_t> PageWorkers() {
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

}  // namespace
}  // namespace velmora::testing
