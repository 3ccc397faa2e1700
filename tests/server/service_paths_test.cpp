// /metrics, /healthz and /readyz of the real server over HTTP on loopback: the metrics in the
// Prometheus text format (read by a strict parser of the format written here), their counters moving
// with requests, refused to peers outside metrics_allow; readiness following the database; none of
// the paths on a member's domain.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "server/http/address_ranges.h"
#include "tests/server/demo_server.h"
#include "tests/tools/smtp_listener.h"

namespace velmora::testing {
namespace {

// One exposition, as a scraper reads it: each sample by its name and labels ("name{a="x",b="y"}",
// labels sorted), each family's type.
struct Exposition {
  // A histogram takes several entries here, one for each bucket plus its _sum and _count, all
  // under the family's single entry in types.
  std::map<std::string, double> samples;
  std::map<std::string, std::string> types;
  // A missing sample reads as NaN, which equals nothing: a plain EXPECT_EQ on it fails, and so
  // does one on a difference taken from it. Tests that expect a sample to be absent ask
  // std::isnan.
  double At(const std::string& key) const {
    auto found = samples.find(key);
    return found == samples.end() ? NAN : found->second;
  }
};

// Parses the text format strictly: HELP and TYPE once per family and before its samples, the
// samples of a family together, metric and label names and escapes as the format allows, numbers
// that parse whole, a histogram's buckets cumulative and ending with +Inf equal to _count. Any
// departure fails the test with the line.
Exposition Parse(const std::string& text) {
  static const std::regex kHelp("# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) (.*)");
  static const std::regex kType("# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)");
  // The value must run to the end of the line without a space, so a sample followed by a timestamp
  // does not match.
  static const std::regex kSample(R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+))");
  // The backslash before the closing quote keeps the raw string open, since a bracket directly
  // followed by a quote would end the literal; the regex reads it as a plain quote. A label value
  // may hold the escapes for backslash, quote and line break only, and they are kept as written,
  // not undone.
  static const std::regex kLabel(R"(([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)\"(,|$))");
  Exposition out;
  std::set<std::string> finished;  // families whose samples are over
  std::string current;
  std::istringstream lines(text);
  std::string line;
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "the exposition ends with a line break";
  while (std::getline(lines, line)) {
    std::smatch m;
    // HELP opens a family and closes the one before it. After HELP a, its samples and HELP b, the
    // name a is in finished, so a later HELP a fails.
    if (line.rfind("# HELP ", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, m, kHelp)) << line;
      const std::string family = m[1];
      EXPECT_FALSE(finished.count(family) || out.types.count(family)) << "family declared twice: " << line;
      if (!current.empty()) finished.insert(current);
      current = family;
      continue;
    }
    if (line.rfind("# TYPE ", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, m, kType)) << line;
      // Only HELP sets current, so a TYPE line passes only after the HELP of the same family.
      EXPECT_EQ(m[1].str(), current) << "TYPE of another family than its HELP: " << line;
      out.types[m[1]] = m[2];
      continue;
    }
    EXPECT_FALSE(line.empty() || line[0] == '#') << "unexpected line: " << line;
    EXPECT_TRUE(std::regex_match(line, m, kSample)) << line;
    const std::string name = m[1];
    // A family without a TYPE line gets an empty type here, so the three histogram suffixes are
    // not accepted for it.
    const std::string type = out.types[current];
    const bool belongs = name == current || (type == "histogram" && (name == current + "_bucket" ||
                                                                        name == current + "_sum" ||
                                                                        name == current + "_count"));
    EXPECT_TRUE(belongs) << "sample outside its family " << current << ": " << line;
    std::map<std::string, std::string> labels;
    std::string rest = m[3];
    // Takes one label off the front per round: a="x",b="y" leaves b="y", then nothing.
    // regex_search would also find a label further on, so a match that does not start at 0 counts
    // as bad text, and the break ends a loop that could not get shorter. The match points into
    // rest, so the label is stored before rest is replaced.
    while (!rest.empty()) {
      std::smatch l;
      if (!std::regex_search(rest, l, kLabel) || l.position(0) != 0) {
        ADD_FAILURE() << "bad labels: " << line;
        break;
      }
      EXPECT_TRUE(labels.emplace(l[1], l[2]).second) << "label twice: " << line;
      rest = l.suffix();
    }
    const std::string number = m[4];
    double value = 0;
    if (number == "+Inf") value = INFINITY;
    else if (number == "-Inf") value = -INFINITY;
    else {
      // stod stops at the first character it cannot use: 12abc would give 12 with used at 2, not
      // 5, and fail the comparison. NaN is a value stod reads by itself.
      size_t used = 0;
      value = std::stod(number, &used);
      EXPECT_EQ(used, number.size()) << "not a number: " << line;
    }
    // The key is built anew from the sorted map, so the order of labels in the text does not
    // matter: status="2xx",kind="page" is stored with kind first. The same labels in another order
    // therefore count as the same sample twice below.
    std::string key = name;
    if (!labels.empty()) {
      key += "{";
      bool first = true;
      for (const auto& [label, text] : labels) {
        key += (first ? "" : ",") + label + "=\"" + text + "\"";
        first = false;
      }
      key += "}";
    }
    EXPECT_TRUE(out.samples.emplace(key, value).second) << "sample twice: " << line;
  }
  // Histograms: cumulative buckets, +Inf equal to the count.
  for (const auto& [family, type] : out.types) {
    // The check takes all buckets of a family as one series and looks up _count without labels, so
    // it fits a histogram whose only label is le.
    if (type != "histogram") continue;
    double last = 0;
    bool saw_inf = false;
    for (const auto& [key, value] : out.samples) {
      if (key.rfind(family + "_bucket{", 0) != 0) continue;
      if (key.find("le=\"+Inf\"") != std::string::npos) saw_inf = true;
    }
    // The samples are ordered by their text, where le="10" comes before le="2.5". The bounds are
    // sorted again as numbers, with +Inf last, so that the counts can be compared in turn and last
    // ends as the +Inf count.
    std::vector<std::pair<double, double>> buckets;
    for (const auto& [key, value] : out.samples) {
      if (key.rfind(family + "_bucket{", 0) != 0) continue;
      // The 4 skips le=" itself, so the bound runs from there to the next quote.
      const size_t at = key.find("le=\"") + 4;
      const std::string le = key.substr(at, key.find('"', at) - at);
      buckets.emplace_back(le == "+Inf" ? INFINITY : std::stod(le), value);
    }
    std::sort(buckets.begin(), buckets.end());
    for (const auto& [le, count] : buckets) {
      EXPECT_GE(count, last) << family << " bucket le=" << le;
      last = count;
    }
    EXPECT_TRUE(saw_inf) << family;
    EXPECT_EQ(last, out.At(family + "_count")) << family;
  }
  return out;
}

// The labels must stand in alphabetical order, kind before status, because Parse stores its keys
// that way; the parameters come the other way round.
std::string Requests(const std::string& status, const std::string& kind) {
  return "velmora_http_requests_total{kind=\"" + kind + "\",status=\"" + status + "\"}";
}

class ServicePaths : public DemoServer {
 protected:
  // Makes anna.sites.example a member's domain, which the test of the host names relies on.
  void Configure(Installation& installation) override { installation.site_suffix = "sites.example"; }

  // Uses EXPECT, as ASSERT cannot be used in a function that returns a value. Without an answer
  // the result is empty, and the caller's lookups give NaN.
  Exposition Scrape() {
    auto res = Client().Get("/metrics");
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    return Parse(res->body);
  }
};

// The same scrape read by the Prometheus client library's own parser (tests/server/prometheus_parse.py):
// it parses, and it reads every sample with the value the strict reading above found.
TEST_F(ServicePaths, MetricsParseWithThePrometheusClientLibrary) {
  WritePage("t/hello.asp", "<%@ LANGUAGE=\"JScript\" %>hello");
  ASSERT_EQ(Client().Get("/t/hello.asp")->status, 200);
  auto res = Client().Get("/metrics");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  const Exposition ours = Parse(res->body);
  const std::filesystem::path scrape = std::filesystem::path(::testing::TempDir()) / "velmora-metrics.txt";
  WriteAll(scrape, res->body);
  const std::string out = scrape.string() + ".out";
  // The shell's single quotes keep spaces in the paths whole; a path with a single quote in it
  // would break the command. The parser's errors go to the same file as its output, so a failure
  // can show them.
  const std::string command = std::string("/usr/bin/python3 '") + VELMORA_SOURCE_DIR +
                              "/tests/server/prometheus_parse.py' < '" + scrape.string() + "' > '" + out + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(out);
  std::map<std::string, double> theirs;
  std::istringstream lines(ReadAll(out));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Cut at the last space, since a label's value may hold spaces itself.
    const size_t space = line.rfind(' ');
    theirs[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  // Equal sizes, together with the lookup of our samples below, mean that neither parser saw a
  // sample the other missed.
  EXPECT_EQ(theirs.size(), ours.samples.size());
  for (const auto& [sample, value] : ours.samples) {
    auto found = theirs.find(sample);
    ASSERT_NE(found, theirs.end()) << sample;
    // NaN does not equal itself, so it needs a branch of its own.
    if (std::isnan(value)) {
      EXPECT_TRUE(std::isnan(found->second)) << sample;
    } else {
      EXPECT_DOUBLE_EQ(found->second, value) << sample;
    }
  }
}

TEST_F(ServicePaths, MetricsParseAndTheirCountersMoveWithRequests) {
  Exposition before = Scrape();
  // Indexing gives an empty type for a family that is not there, which fails the comparison.
  EXPECT_EQ(before.types["velmora_http_requests_total"], "counter");
  EXPECT_EQ(before.types["velmora_page_duration_seconds"], "histogram");
  for (const char* gauge : {"velmora_page_workers_busy", "velmora_page_workers_waiting", "velmora_sessions",
                            "velmora_database_pool_idle_connections", "velmora_page_worker_processes"}) {
    EXPECT_EQ(before.types[gauge], "gauge") << gauge;
  }
  EXPECT_EQ(before.At("velmora_page_workers{pool=\"installation\"}"), 8);
  EXPECT_EQ(before.At("velmora_page_workers_busy{pool=\"members\"}"), 0);

  WritePage("t/hello.asp", "<%@ LANGUAGE=\"JScript\" %>hello");
  WriteAll(www() / "t" / "plain.txt", "plain");
  auto client = Client();
  ASSERT_EQ(client.Get("/t/hello.asp")->status, 200);
  ASSERT_EQ(client.Get("/t/hello.asp")->status, 200);
  ASSERT_EQ(client.Get("/t/plain.txt")->status, 200);
  ASSERT_EQ(client.Get("/t/missing.txt")->status, 404);
  ASSERT_EQ(client.Get("/t")->status, 301);

  // A row needs its sample in both scrapes, as a missing one makes the difference NaN. The 5xx row
  // thus asks for more than no errors: the counter must be written out even while it stands at 0.
  const struct {
    std::string sample;
    double moved;
  } cases[] = {
      {Requests("2xx", "page"), 2},
      {Requests("2xx", "static"), 1},
      {Requests("4xx", "refused"), 1},
      {Requests("3xx", "other"), 1},
      {Requests("2xx", "other"), 1},  // the first scrape
      {Requests("5xx", "page"), 0},
      {"velmora_page_duration_seconds_count", 2},
  };
  // An answer is counted once it has been written, which may be a moment after the client read it:
  // the counters are scraped again until they have all moved (or a few seconds have passed).
  Exposition after;
  for (int i = 0; i < 50; ++i) {
    after = Scrape();
    bool all = true;
    for (const auto& c : cases) {
      // Each scrape is itself an answer of kind "other" counted after it is written.
      const double moved = after.At(c.sample) - before.At(c.sample);
      // The scrapes of this loop raise the "other" count themselves, so it is only a lower bound;
      // the remaining rows must match exactly.
      if (c.sample == Requests("2xx", "other") ? moved < c.moved : moved != c.moved) all = false;
    }
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The loop above only waits; this pass does the checking and names the sample that did not move
  // as expected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    const double moved = after.At(c.sample) - before.At(c.sample);
    if (c.sample == Requests("2xx", "other")) {
      EXPECT_GE(moved, c.moved);
    } else {
      EXPECT_EQ(moved, c.moved);
    }
  }
  EXPECT_GT(after.At("velmora_page_duration_seconds_sum"), before.At("velmora_page_duration_seconds_sum"));
  EXPECT_GT(after.At("velmora_database_pool_taken_total"), before.At("velmora_database_pool_taken_total"));
}

TEST_F(ServicePaths, JobOutcomesShowOnceSet) {
  // No sample at all before the first outcome, rather than a 0 that would read as a failed run.
  EXPECT_TRUE(std::isnan(Scrape().At("velmora_job_last_run_success{job=\"backup\"}")));
  server().metrics().SetOutcome("backup", 1700000000, true);
  server().metrics().SetOutcome("daily_run", 1700000100, false);
  Exposition now = Scrape();
  EXPECT_EQ(now.At("velmora_job_last_run_success{job=\"backup\"}"), 1);
  EXPECT_EQ(now.At("velmora_job_last_run_timestamp_seconds{job=\"backup\"}"), 1700000000);
  EXPECT_EQ(now.At("velmora_job_last_run_success{job=\"daily_run\"}"), 0);
}

TEST_F(ServicePaths, HealthAndReadinessAnswerAndReadinessFollowsTheDatabase) {
  auto health = Client().Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok\n");
  auto ready = Client().Get("/readyz");
  EXPECT_EQ(ready->status, 200);

  // The database goes away (its file moved): readiness says so, and comes back with it.
  std::vector<std::filesystem::path> moved;
  // The names are collected first and renamed afterwards, because it is unspecified whether a
  // directory iterator sees changes made while it runs.
  for (const auto& entry : std::filesystem::directory_iterator(root() / "data")) {
    if (entry.path().extension() == ".db") moved.push_back(entry.path());
  }
  ASSERT_FALSE(moved.empty());
  for (const auto& file : moved) std::filesystem::rename(file, file.string() + ".away");
  auto down = Client().Get("/readyz");
  // Moved back before anything is asserted: a failing ASSERT_TRUE leaves the test at once and
  // would leave the database away.
  for (const auto& file : moved) std::filesystem::rename(file.string() + ".away", file);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->status, 503);
  EXPECT_EQ(down->body, "not ready: the database does not answer\n");
  EXPECT_EQ(Client().Get("/healthz")->status, 200);
  EXPECT_EQ(Client().Get("/readyz")->status, 200);
  EXPECT_NE(Log().find("not ready: the database does not answer"), std::string::npos);
  EXPECT_NE(Log().find("ready again"), std::string::npos);
}

TEST_F(ServicePaths, OnlyOnTheInstallationsOwnNames) {
  const struct {
    std::string host;
    std::string path;
    int status;
  } cases[] = {
      {"127.0.0.1", "/healthz", 200},
      {"127.0.0.1", "/metrics", 200},
      {"anna.sites.example", "/healthz", 404},
      {"anna.sites.example", "/readyz", 404},
      {"anna.sites.example", "/metrics", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + c.path);
    // The request is written by hand so that it reaches the loopback port while its Host line
    // names another site.
    std::string answer =
        RawExchange(port(), "GET " + c.path + " HTTP/1.1\r\nHost: " + c.host + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(RawStatus(answer), c.status);
  }
}

class MetricsRefused : public DemoServer {
 protected:
  // The tests' client connects over loopback, which is in neither range.
  void Configure(Installation& installation) override { installation.metrics_allow = {"10.0.0.0/8", "fd00::/8"}; }
};

TEST_F(MetricsRefused, ToAPeerOutsideMetricsAllow) {
  auto metrics = Client().Get("/metrics");
  ASSERT_TRUE(metrics);
  // The refusal is a 404, as for a path that does not exist, and /healthz below is not bound by
  // metrics_allow.
  EXPECT_EQ(metrics->status, 404);
  EXPECT_EQ(metrics->body.find("velmora_"), std::string::npos);
  EXPECT_EQ(Client().Get("/healthz")->status, 200);
}

TEST(AddressRanges, AddressesAndRanges) {
  const AddressRanges ranges = AddressRanges::Parse({"127.0.0.1", "10.1.0.0/16", "::1", "fd00::/8", "192.0.2.128/25"});
  const struct {
    const char* address;
    bool contained;
  } cases[] = {
      {"127.0.0.1", true},         {"127.0.0.2", false},     {"10.1.255.3", true},  {"10.2.0.1", false},
      {"::1", true},               {"::2", false},           {"fd12::5", true},     {"fe80::1", false},
      {"::ffff:127.0.0.1", true},  {"192.0.2.200", true},    {"192.0.2.100", false}, {"nonsense", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ranges.Contains(c.address), c.contained) << c.address;
  EXPECT_TRUE(AddressRanges::Parse({"0.0.0.0/0"}).Contains("203.0.113.9"));
  // Prefixes longer than the address (32 or 128 bits), a host name and an empty prefix make Parse
  // throw, whereas Contains answers false for text that is no address.
  for (const char* bad : {"10.0.0.0/33", "example.com", "10.0.0.0/", "::1/129"}) {
    EXPECT_THROW(AddressRanges::Parse({bad}), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// Mails are sent by pages in the page worker processes; their counts reach the front's /metrics.
class MailMetrics : public DemoServer {
 protected:
  // Reads smtp_, so it has to run after the fixture's members are built.
  void Configure(Installation& installation) override {
    installation.mail.server = smtp_.server();
    installation.mail.sender = "panel@example.com";
  }
  Exposition Scrape() {
    auto res = Client().Get("/metrics");
    EXPECT_TRUE(res);
    return res ? Parse(res->body) : Exposition{};
  }
  // Static because it is called while smtp_ is still being initialised.
  static SmtpOptions RefusingBounces() {
    SmtpOptions options;
    options.refused_recipient = "bounce@example.com";
    return options;
  }
  SmtpListener smtp_{RefusingBounces()};
};

TEST_F(MailMetrics, MailsSentAndFailedByPagesAreCountedInTheFrontsMetrics) {
  OpenDb()->Execute("update member set m_email='anna@example.com' where m_name='anna'");
  OpenDb()->Execute("update member set m_email='bounce@example.com' where m_name='bob'");
  Exposition before = Scrape();
  EXPECT_EQ(before.types["velmora_mails_sent_total"], "counter");
  EXPECT_EQ(before.types["velmora_mails_failed_total"], "counter");
  // Both counters must already be present at 0 before the first mail; a missing one would read as
  // NaN and fail.
  EXPECT_EQ(before.At("velmora_mails_sent_total"), 0);
  EXPECT_EQ(before.At("velmora_mails_failed_total"), 0);

  // The password reset page mails a link: accepted for anna, refused by the mail server for bob.
  for (const char* name : {"anna", "bob"}) {
    auto res = Client().Post("/Forgot.asp", std::string("username=") + name, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    // The page answers 200 for bob too, so the refused mail shows only in the failed counter.
    EXPECT_EQ(res->status, 200);
  }
  ASSERT_TRUE(smtp_.WaitForSession());
  // Scraped once, without the retries used for the request counters, so both counts must have come
  // from the worker processes to the front by now.
  Exposition after = Scrape();
  EXPECT_EQ(after.At("velmora_mails_sent_total"), 1);
  EXPECT_EQ(after.At("velmora_mails_failed_total"), 1);
}

}  // namespace
}  // namespace velmora::testing
