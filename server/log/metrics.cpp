/*
 * Counts events in atomics while requests run and turns them into text only when Text is called.
 * Request counts live in one flat array indexed by status class and kind, page times in separate
 * buckets that are summed on output. Job outcomes and collectors share a mutex instead, because
 * their containers grow. Text writes the built-in families first and then lets the collectors
 * append to the same MetricsText.
 */
#include "server/log/metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {
namespace {

// Infinities are spelled as the text format wants them, which printf does not do. Seventeen
// significant digits are enough to read back the same double, and the longest such number fits the
// buffer.
std::string Number(double value) {
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// A label value in the text format: backslash, double quote and line feed escaped.
std::string EscapeLabel(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Text prints just the kinds listed here, and kKinds sizes the counter array, so a new RequestKind
// needs both changed, and a name in RequestKindName.
constexpr std::array<RequestKind, 4> kAllKinds = {RequestKind::kStatic, RequestKind::kPage, RequestKind::kRefused,
                                                  RequestKind::kOther};

}  // namespace

std::string_view RequestKindName(RequestKind kind) {
  switch (kind) {
    case RequestKind::kStatic: return "static";
    case RequestKind::kPage: return "page";
    case RequestKind::kRefused: return "refused";
    case RequestKind::kOther: return "other";
  }
  return "other";
}

// Call it once per family, before its samples. The help text is written without escaping, so it
// must not contain a line feed.
void MetricsText::Family(std::string_view name, std::string_view type, std::string_view help) {
  out_.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// Writes the part of a sample before its value, ending in the separating space; without labels the
// braces are left out.
void MetricsText::Name(std::string_view name, const Labels& labels) {
  out_.append(name);
  if (!labels.empty()) {
    out_ += '{';
    for (size_t i = 0; i < labels.size(); ++i) {
      if (i > 0) out_ += ',';
      out_.append(labels[i].first).append("=\"").append(EscapeLabel(labels[i].second)).append("\"");
    }
    out_ += '}';
  }
  out_ += ' ';
}

void MetricsText::Sample(std::string_view name, const Labels& labels, double value) {
  Name(name, labels);
  out_.append(Number(value)).append("\n");
}

void MetricsText::Sample(std::string_view name, const Labels& labels, int64_t value) {
  Name(name, labels);
  out_.append(std::to_string(value)).append("\n");
}

void MetricsText::Gauge(std::string_view name, std::string_view help, const Labels& labels, int64_t value) {
  Family(name, "gauge", help);
  Sample(name, labels, value);
}

void Metrics::CountRequest(int status, RequestKind kind) {
  // Row is the status class, column the kind: 404 for a page gives class 3 and cell 3 * 4 + 1 =
  // 13. A status outside 100..599 is counted with 5xx, which keeps the index in range.
  const size_t status_class = status >= 100 && status < 600 ? static_cast<size_t>(status / 100 - 1) : kClasses - 1;
  requests_[status_class * kKinds + static_cast<size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::ObservePageTime(std::chrono::microseconds time) {
  const double seconds = static_cast<double>(time.count()) / 1e6;
  // Bounds are inclusive, so exactly 0.005 s lands in bucket 0 and 0.03 s in bucket 3 (up to
  // 0.05). Anything above 10 s runs off the bounds into the extra last cell.
  size_t bucket = 0;
  while (bucket < kPageBuckets.size() && seconds > kPageBuckets[bucket]) ++bucket;
  page_buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
  // A negative duration adds 0; cast to unsigned, it would wrap the sum.
  page_micros_.fetch_add(static_cast<uint64_t>(std::max<int64_t>(0, time.count())), std::memory_order_relaxed);
}

void Metrics::SetOutcome(std::string_view job, std::time_t finished, bool succeeded) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = outcomes_.find(job);
  // The lookup works on the string_view itself; a string is built only for a job's first outcome.
  if (found == outcomes_.end()) found = outcomes_.emplace(std::string(job), Outcome{}).first;
  found->second = Outcome{finished, succeeded};
}

void Metrics::AddCollector(Collector collector) {
  std::lock_guard<std::mutex> lock(mutex_);
  collectors_.push_back(std::move(collector));
}

std::string Metrics::Text() const {
  MetricsText out;
  out.Family("velmora_http_requests_total", "counter", "Requests answered, by status class and kind.");
  for (size_t c = 0; c < kClasses; ++c) {
    for (RequestKind kind : kAllKinds) {
      const uint64_t n = requests_[c * kKinds + static_cast<size_t>(kind)].load(std::memory_order_relaxed);
      out.Sample("velmora_http_requests_total",
                 {{"status", std::to_string(c + 1) + "xx"}, {"kind", std::string(RequestKindName(kind))}},
                 static_cast<int64_t>(n));
    }
  }

  out.Family("velmora_page_duration_seconds", "histogram", "Time from a page request's arrival to its answer's last byte.");
  uint64_t cumulative = 0;
  for (size_t b = 0; b <= kPageBuckets.size(); ++b) {
    // The format wants running totals while the cells count separately: cells 3, 2, 0 are shown as
    // 3, 5, 5. Summing here lets ObservePageTime touch a single cell.
    cumulative += page_buckets_[b].load(std::memory_order_relaxed);
    const std::string le = b < kPageBuckets.size() ? Number(kPageBuckets[b]) : "+Inf";
    out.Sample("velmora_page_duration_seconds_bucket", {{"le", le}}, static_cast<int64_t>(cumulative));
  }
  out.Sample("velmora_page_duration_seconds_sum", {},
             static_cast<double>(page_micros_.load(std::memory_order_relaxed)) / 1e6);
  // Taken from the loads above, not from a counter of its own, so it equals the +Inf bucket even
  // if pages finish meanwhile. The sum is loaded separately and may already include such a page.
  out.Sample("velmora_page_duration_seconds_count", {}, static_cast<int64_t>(cumulative));

  out.Family("velmora_database_errors_total", "counter", "Database operations of the front process that failed.");
  out.Sample("velmora_database_errors_total", {}, static_cast<int64_t>(database_errors_.load(std::memory_order_relaxed)));

  const MailTally::Counts mails = mails_.Read();
  out.Family("velmora_mails_sent_total", "counter", "Mails handed to the mail server by pages and jobs.");
  out.Sample("velmora_mails_sent_total", {}, static_cast<int64_t>(mails.sent));
  out.Family("velmora_mails_failed_total", "counter", "Mails that could not be handed to the mail server.");
  out.Sample("velmora_mails_failed_total", {}, static_cast<int64_t>(mails.failed));

  std::vector<Collector> collectors;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without an outcome the two families are left out entirely, HELP and TYPE lines included.
    if (!outcomes_.empty()) {
      out.Family("velmora_job_last_run_timestamp_seconds", "gauge", "When the job last ended (Unix time).");
      for (const auto& [job, outcome] : outcomes_) {
        out.Sample("velmora_job_last_run_timestamp_seconds", {{"job", job}}, static_cast<int64_t>(outcome.finished));
      }
      out.Family("velmora_job_last_run_success", "gauge", "Whether the job's last run succeeded (1) or failed (0).");
      for (const auto& [job, outcome] : outcomes_) {
        out.Sample("velmora_job_last_run_success", {{"job", job}}, static_cast<int64_t>(outcome.succeeded ? 1 : 0));
      }
    }
    // Collectors are copied and run after the lock is released, so one that calls SetOutcome or
    // AddCollector does not deadlock. One added during a scrape first shows in the next.
    collectors = collectors_;
  }
  for (const Collector& collect : collectors) collect(out);
  return out.Take();
}

}  // namespace velmora
