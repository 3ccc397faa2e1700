#include "server/log/request_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace velmora {
namespace {

// The time of a line, made once a second per thread.
const std::string& UtcNow() {
  thread_local std::time_t made = -1;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != made) {
    made = now;
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    text = buffer;
  }
  return text;
}

// Keeps one entry on one line: control characters (a target may carry encoded line breaks only, but
// messages come from anywhere) are shown as "\xNN".
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

RequestLog::Output::~Output() {
  if (owns && fd >= 0) ::close(fd);
}

RequestLog::RequestLog() : out_(std::make_shared<Output>()) { out_->fd = STDERR_FILENO; }

RequestLog::RequestLog(const std::filesystem::path& file) : file_(file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open the log file " + file.string());
  out_ = std::make_shared<Output>();
  out_->fd = fd;
  out_->owns = true;
}

RequestLog::RequestLog(Forward forward) : out_(std::make_shared<Output>()), forward_(std::move(forward)) {
  out_->fd = STDERR_FILENO;
}

RequestLog::~RequestLog() = default;

std::shared_ptr<RequestLog::Output> RequestLog::Current() {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

void RequestLog::Request(const RequestLogEntry& entry) {
  std::string text;
  text.reserve(64 + entry.target.size());
  text.append(entry.remote_addr).append(" \"").append(entry.method).append(" ").append(entry.target);
  text.append("\" ").append(std::to_string(entry.status)).append(" ").append(std::to_string(entry.body_bytes));
  text.append(" ").append(std::to_string(entry.micros)).append("us ");
  text.append(entry.user.empty() ? std::string_view("-") : entry.user);
  WriteLine("request", text);
}

bool RequestLog::Reopen() {
  if (file_.empty()) return true;
  int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    WriteLine("error", "cannot reopen the log file " + file_.string() + "; still writing to the old one");
    return false;
  }
  auto fresh = std::make_shared<Output>();
  fresh->fd = fd;
  fresh->owns = true;
  std::lock_guard<std::mutex> lock(mutex_);
  out_ = std::move(fresh);
  return true;
}

void RequestLog::Error(std::string_view message) { WriteLine("error", message); }

void RequestLog::Info(std::string_view message) { WriteLine("info", message); }

void RequestLog::WriteLine(std::string_view kind, std::string_view text) {
  if (forward_) {
    forward_(kind, text);
    return;
  }
  std::string line = UtcNow() + " " + std::string(kind) + " " + OneLine(text) + "\n";
  std::shared_ptr<Output> out = Current();
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(out->fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace velmora
