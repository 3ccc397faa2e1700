// Metrics: the process-wide counters and gauges that /metrics shows, in the Prometheus text format.
// HttpServer owns one and hands it to the parts that count (the connections, the dispatcher) and to
// the jobs that report an outcome (the daily run, the scheduled backup).
//
//   Metrics metrics;
//   metrics.CountRequest(200, RequestKind::kPage);
//   metrics.ObservePageTime(std::chrono::microseconds(830));
//   metrics.SetOutcome("backup", std::time(nullptr), true);        // the last backup, and how it went
//   metrics.AddCollector([&](MetricsText& out) { out.Gauge("velmora_x", "What x is.", {}, 3); });
//   std::string text = metrics.Text();
//
// Requests count by status class ("2xx" ... "5xx") and kind; page times go into a histogram of fixed
// buckets (seconds). An outcome slot ("daily_run", "backup") shows the time of its last run and
// whether it succeeded; slots nobody set yet show no samples. Collectors add what is read at scrape
// time (page workers, sessions, certificates); each writes whole families, in the order added.
// Thread-safety: every method may be called from any thread; collectors run on the scraping thread
// and must be safe to call from there.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/mail_tally.h"

namespace velmora {

enum class RequestKind {
  kStatic,   // a file sent as it is
  kPage,     // a page that ran (or was to run: its 503 when the workers were full counts as refused)
  kRefused,  // answered before reaching a file or page: 4xx, 405, 503 busy, malformed requests
  kOther,    // redirects, certificate challenges, /metrics and the health checks
};

std::string_view RequestKindName(RequestKind kind);

// Writes families of the text format: "# HELP", "# TYPE" and the samples, labels escaped.
class MetricsText {
 public:
  using Labels = std::vector<std::pair<std::string, std::string>>;

  // Opens a family (its HELP and TYPE lines); samples follow with Sample.
  void Family(std::string_view name, std::string_view type, std::string_view help);
  void Sample(std::string_view name, const Labels& labels, double value);
  void Sample(std::string_view name, const Labels& labels, int64_t value);
  // A family of one sample.
  void Gauge(std::string_view name, std::string_view help, const Labels& labels, int64_t value);

  std::string Take() { return std::move(out_); }

 private:
  void Name(std::string_view name, const Labels& labels);
  std::string out_;
};

class Metrics {
 public:
  // Upper bounds of the page time buckets, in seconds (+Inf beyond).
  static constexpr std::array<double, 10> kPageBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10};
  using Collector = std::function<void(MetricsText&)>;

  Metrics() = default;
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  void CountRequest(int status, RequestKind kind);
  void ObservePageTime(std::chrono::microseconds time);
  // A database operation of the front failed (a session that could not be read or kept).
  void CountDatabaseError() { database_errors_.fetch_add(1, std::memory_order_relaxed); }
  // The last run of a job ("daily_run", "backup"): when it ended (Unix time) and whether it succeeded.
  void SetOutcome(std::string_view job, std::time_t finished, bool succeeded);
  void AddCollector(Collector collector);
  // The mails this process's pages and jobs sent and failed to send, and those its page workers
  // reported (mail_tally.h).
  MailTally& mails() { return mails_; }

  std::string Text() const;

 private:
  static constexpr size_t kClasses = 5;  // 1xx .. 5xx
  static constexpr size_t kKinds = 4;
  std::array<std::atomic<uint64_t>, kClasses * kKinds> requests_{};
  std::array<std::atomic<uint64_t>, kPageBuckets.size() + 1> page_buckets_{};  // not cumulative
  std::atomic<uint64_t> page_micros_{0};
  std::atomic<uint64_t> database_errors_{0};
  MailTally mails_;

  struct Outcome {
    std::time_t finished = 0;
    bool succeeded = false;
  };
  mutable std::mutex mutex_;  // guards outcomes_ and collectors_
  std::map<std::string, Outcome, std::less<>> outcomes_;
  std::vector<Collector> collectors_;
};

}  // namespace velmora
