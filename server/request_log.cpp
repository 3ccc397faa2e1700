#include "server/request_log.h"

#include <ctime>
#include <stdexcept>

namespace velmora {
namespace {

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Keeps one entry on one line: control characters (a target may carry encoded line breaks only, but
// messages come from anywhere) are shown as "\xNN".
std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, because bytes from 0x80 up (UTF-8 text) would be negative as signed char and be
  // escaped as control characters.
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

RequestLog::RequestLog() : out_(stderr) {}

RequestLog::RequestLog(const std::filesystem::path& file)
    : out_(std::fopen(file.c_str(), "a")), owns_(true), file_(file) {
  if (out_ == nullptr) throw std::runtime_error("cannot open the log file " + file.string());
}

RequestLog::~RequestLog() {
  if (owns_) std::fclose(out_);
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
  if (!owns_) return true;
  std::FILE* fresh = std::fopen(file_.c_str(), "a");
  if (fresh == nullptr) {
    WriteLine("error", "cannot reopen the log file " + file_.string() + "; still writing to the old one");
    return false;
  }
  std::FILE* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = out_;
    out_ = fresh;
  }
  std::fclose(old);
  return true;
}

void RequestLog::Error(std::string_view message) { WriteLine("error", message); }

void RequestLog::Info(std::string_view message) { WriteLine("info", message); }

void RequestLog::WriteLine(std::string_view kind, std::string_view text) {
  std::string line = UtcNow() + " " + std::string(kind) + " " + OneLine(text) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

}  // namespace velmora
