// RequestLog: the server's log of requests and errors, one line each, to standard error or a file.
//
//   RequestLog log;                                   // standard error
//   RequestLog log("/srv/velmora/data/server.log");   // appended to the file
//   log.Request({"127.0.0.1", "GET", "/wap/index.asp?userid=3", 200, 5120, 830, "anna"});
//   log.Error("page /x.asp failed: 13 Type mismatch");
//   log.Reopen();                                     // after the file was rotated (SIGHUP)
//
// In the json format (log_format = json, for log shippers) each line is one JSON object instead:
//   {"time":"2024-05-01T10:00:00Z","kind":"request","remote_addr":"127.0.0.1","method":"GET",
//    "target":"/x.asp","status":200,"bytes":5120,"micros":830,"user":"anna"}
//   {"time":"2024-05-01T10:00:00Z","kind":"error","message":"page /x.asp failed: ..."}
// ("user" is null when nobody is logged in; a byte that is not UTF-8 is written as the text "\xNN").
// Text lines start with the UTC time in ISO form. Request lines carry the address, method, target (as
// received), status, body bytes, the time from the request's arrival to its answer's last byte in
// microseconds, and the logged-in user's name ("-" when none); request bodies, cookies and passwords
// are never logged.
// Failure: the constructor throws std::runtime_error when the file cannot be opened; Reopen keeps the
// old file when the new one cannot be opened (and says so in it); a failing write is ignored (the log
// never fails a request).
// Thread-safety: safe from several threads; each line is written whole, in one write to a file opened
// for appending, so writers never wait for each other's system calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora {

struct RequestLogEntry {
  std::string_view remote_addr;
  std::string_view method;
  std::string_view target;
  int status = 0;
  uint64_t body_bytes = 0;
  int64_t micros = 0;
  std::string_view user;  // empty: nobody is logged in
};

enum class LogFormat { kText, kJson };

// "text" or "json" (the setting log_format) as a LogFormat; anything else is text.
LogFormat LogFormatNamed(std::string_view name);

class RequestLog {
 public:
  explicit RequestLog(LogFormat format = LogFormat::kText);
  explicit RequestLog(const std::filesystem::path& file, LogFormat format = LogFormat::kText);
  // Hands each line's kind ("request", "error", "info") and text to `forward` instead of writing it:
  // a page worker process sends its lines to the front's log this way.
  using Forward = std::function<void(std::string_view kind, std::string_view text)>;
  explicit RequestLog(Forward forward);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  void Request(const RequestLogEntry& entry);
  // Opens the file again by its name (standard error: nothing to do). Returns false when it cannot.
  bool Reopen();
  void Error(std::string_view message);
  void Info(std::string_view message);

 private:
  void WriteLine(std::string_view kind, std::string_view text);
  void WriteWhole(const std::string& line);

  // The descriptor lines go to; closed when the last writer using it is done (after a Reopen).
  struct Output {
    int fd = -1;
    bool owns = false;
    ~Output();
  };
  std::shared_ptr<Output> Current();

  std::mutex mutex_;  // guards out_ (the pointer only: lines are written without the lock)
  std::shared_ptr<Output> out_;
  std::filesystem::path file_;
  Forward forward_;
  LogFormat format_ = LogFormat::kText;
};

}  // namespace velmora
