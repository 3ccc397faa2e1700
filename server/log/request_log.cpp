/*
 * Formats each entry as one text or JSON line and writes it to standard error or a file, or hands
 * kind and text to a forwarding function. Request, Error and Info lead through WriteLine, except
 * that JSON requests build their own object; lines that are not forwarded end in WriteWhole. The
 * output is a shared object: a writer takes its own reference under the mutex and writes without
 * the lock, so Reopen can swap files while other threads are logging.
 */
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
  // Thread-local storage spares a lock. The returned reference stays valid, but its text changes
  // when the same thread calls again in a later second.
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

// A JSON string of the text: quotes, backslashes and control characters escaped; bytes that do not
// form UTF-8 written as the text "\\xNN", so that every line is valid JSON whatever came in.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char escaped[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
      out += escaped;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // The length of a well-formed sequence starting here, 0 when it is not one.
      size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
      // A sequence cut off by the end of the text is malformed; this check also keeps the loop
      // below within bounds.
      if (length > text.size() - i) length = 0;
      for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        // Setting the length to 0 also ends the loop.
        if ((next & 0xC0) != 0x80) length = 0;
      }
      if (length >= 3) {
        // The lead and continuation bytes can look right and still encode a forbidden value; for
        // these four leads the second byte decides.
        const unsigned char second = static_cast<unsigned char>(text[i + 1]);
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F)) {
          length = 0;  // overlong, a surrogate, or beyond U+10FFFF
        }
      }
      if (length == 0) {
        // The line gets two backslashes, so a JSON reader sees the text \xFF for the byte FF. Only
        // this byte is consumed, and scanning resumes at the next one, which may start a valid
        // character.
        std::snprintf(escaped, sizeof escaped, "\\\\x%02X", c);
        out += escaped;
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
    }
  }
  out += '"';
  return out;
}

}  // namespace

// The match is exact; any other name, "JSON" included, selects text.
LogFormat LogFormatNamed(std::string_view name) { return name == "json" ? LogFormat::kJson : LogFormat::kText; }

// Runs when the last reference goes, so a descriptor is not closed under a thread still writing to
// it. Standard error is not owned and stays open.
RequestLog::Output::~Output() {
  if (owns && fd >= 0) ::close(fd);
}

RequestLog::RequestLog(LogFormat format) : out_(std::make_shared<Output>()), format_(format) {
  out_->fd = STDERR_FILENO;
}

RequestLog::RequestLog(const std::filesystem::path& file, LogFormat format) : file_(file), format_(format) {
  // O_APPEND makes each write go to the file's current end, even after it was truncated; O_CLOEXEC
  // keeps the descriptor out of programs started by exec.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open the log file " + file.string());
  out_ = std::make_shared<Output>();
  out_->fd = fd;
  out_->owns = true;
}

// Lines go to the function; standard error is only the unused default output. With no file name,
// Reopen has nothing to do.
RequestLog::RequestLog(Forward forward) : out_(std::make_shared<Output>()), forward_(std::move(forward)) {
  out_->fd = STDERR_FILENO;
}

RequestLog::~RequestLog() = default;

std::shared_ptr<RequestLog::Output> RequestLog::Current() {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

void RequestLog::Request(const RequestLogEntry& entry) {
  // A forwarded request takes the text path below whatever the format, since the function receives
  // a kind and a text, not a finished line.
  if (format_ == LogFormat::kJson && !forward_) {
    std::string line = "{\"time\":\"" + UtcNow() + "\",\"kind\":\"request\",\"remote_addr\":" +
                       JsonString(entry.remote_addr) + ",\"method\":" + JsonString(entry.method) +
                       ",\"target\":" + JsonString(entry.target) + ",\"status\":" + std::to_string(entry.status) +
                       ",\"bytes\":" + std::to_string(entry.body_bytes) + ",\"micros\":" +
                       std::to_string(entry.micros) + ",\"user\":" +
                       (entry.user.empty() ? std::string("null") : JsonString(entry.user)) + "}\n";
    WriteWhole(line);
    return;
  }
  std::string text;
  text.reserve(64 + entry.target.size());
  // After the remote address the text reads like "GET /a" 200 512 830us -, with "-" for an empty
  // user.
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
    // Must run without mutex_ held, because WriteLine reaches Current, which locks it. out_ is
    // untouched, so logging goes on.
    WriteLine("error", "cannot reopen the log file " + file_.string() + "; still writing to the old one");
    return false;
  }
  auto fresh = std::make_shared<Output>();
  fresh->fd = fd;
  fresh->owns = true;
  std::lock_guard<std::mutex> lock(mutex_);
  // Later lines go to the new file. The old one closes here, or when the last thread still writing
  // to it finishes.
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
  if (format_ == LogFormat::kJson) {
    WriteWhole("{\"time\":\"" + UtcNow() + "\",\"kind\":" + JsonString(kind) + ",\"message\":" + JsonString(text) +
               "}\n");
    return;
  }
  // OneLine covers the message only; kind is written as given.
  WriteWhole(UtcNow() + " " + std::string(kind) + " " + OneLine(text) + "\n");
}

void RequestLog::WriteWhole(const std::string& line) {
  // This reference keeps the descriptor open for the whole line, even if Reopen swaps the output
  // halfway.
  std::shared_ptr<Output> out = Current();
  size_t done = 0;
  while (done < line.size()) {
    // A partial write continues where it stopped, and an interrupted one is repeated. On any other
    // failure the rest of the line is dropped and the caller is not told.
    ssize_t n = ::write(out->fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace velmora
