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

RequestLog::RequestLog(const std::filesystem::path& file) : out_(std::fopen(file.c_str(), "a")), owns_(true) {
  if (out_ == nullptr) throw std::runtime_error("cannot open the log file " + file.string());
}

RequestLog::~RequestLog() {
  if (owns_) std::fclose(out_);
}

void RequestLog::Request(std::string_view remote_addr, std::string_view method, std::string_view target,
                         int status, size_t body_bytes) {
  std::string text = std::string(remote_addr) + " \"" + std::string(method) + " " + std::string(target) + "\" " +
                     std::to_string(status) + " " + std::to_string(body_bytes);
  WriteLine("request", text);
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
