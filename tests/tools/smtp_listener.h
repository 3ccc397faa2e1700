// SmtpListener: a small SMTP server on loopback for the mail tests. It speaks enough SMTP for one
// client at a time (220, EHLO/HELO, AUTH PLAIN and LOGIN when offered, MAIL FROM, RCPT TO, DATA,
// RSET, NOOP, QUIT) and records every session it served.
//
//   SmtpListener smtp({.offer_auth = true, .user = "mailer", .password = "pw"});
//   MailSender(smtp.server(), "mailer", "pw").Send(message);
//   std::optional<SmtpSession> got = smtp.WaitForSession();   // nullopt if none came
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"

namespace velmora::testing {

struct SmtpSession {
  std::vector<std::string> commands;  // client lines outside DATA, as received
  std::string mail_from;              // argument of MAIL FROM, e.g. "<a@x>"
  std::vector<std::string> rcpt_to;
  std::string data;  // message text, dot-unstuffed, without the final "."
  bool authenticated = false;
  std::string auth_user;
  std::string auth_password;
};

struct SmtpOptions {
  bool offer_auth = false;
  std::string user;  // accepted login when offer_auth
  std::string password;
  int rcpt_reply = 250;  // reply to RCPT TO
  std::string refused_recipient = "";  // a RCPT TO naming it is answered 550 (whatever rcpt_reply says)
};

inline std::string DecodeBase64(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;
    bits = (bits << 6) | v;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// A loopback port on which nothing listens (bound once, then released).
inline int UnusedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// The value of a header of a received message (continuation lines joined), or "" when absent.
inline std::string HeaderValue(const std::string& data, const std::string& name) {
  std::string head = data.substr(0, data.find("\r\n\r\n") + 2);
  std::string key = "\r\n" + name + ": ";
  size_t at = ("\r\n" + head).find(key);
  if (at == std::string::npos) return "";
  size_t start = at + key.size() - 2;
  std::string value;
  for (size_t end = head.find("\r\n", start);; end = head.find("\r\n", start)) {
    value += head.substr(start, end - start);
    start = end + 2;
    if (start >= head.size() || (head[start] != ' ' && head[start] != '\t')) break;
  }
  return value;
}

// A header value made of RFC 2047 "B" words ("=?cs?B?...?=" separated by spaces) in the code page,
// decoded to UTF-8; plain text is returned as is.
inline std::string DecodeHeaderWords(const std::string& value, const CodePage& code_page) {
  if (value.rfind("=?", 0) != 0) return value;
  std::string bytes;
  size_t at = 0;
  while ((at = value.find("?B?", at)) != std::string::npos) {
    size_t end = value.find("?=", at + 3);
    bytes += DecodeBase64(value.substr(at + 3, end - at - 3));
    at = end + 2;
  }
  return code_page.Decode(bytes);
}

// The body of a received message (after the blank line), base64-decoded and decoded from the code
// page.
inline std::string DecodeBody(const std::string& data, const CodePage& code_page) {
  return code_page.Decode(DecodeBase64(data.substr(data.find("\r\n\r\n") + 4)));
}

class SmtpListener {
 public:
  explicit SmtpListener(SmtpOptions options = {}) : options_(std::move(options)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 4) != 0) {
      throw std::runtime_error("SmtpListener: cannot listen on loopback");
    }
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~SmtpListener() {
    stop_ = true;
    thread_.join();
    close(listen_fd_);
  }

  int port() const { return port_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

  // The oldest finished session not yet taken; waits for one (bounded so a broken client cannot hang
  // the test run).
  std::optional<SmtpSession> WaitForSession(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    finished_.wait_for(lock, timeout, [this] { return !sessions_.empty(); });
    if (sessions_.empty()) return std::nullopt;
    SmtpSession s = std::move(sessions_.front());
    sessions_.pop_front();
    return s;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) continue;
      SmtpSession session = Talk(fd);
      close(fd);
      std::lock_guard lock(mutex_);
      sessions_.push_back(std::move(session));
      finished_.notify_all();
    }
  }

  // Reads one line (without CR LF); false when the client closed or the listener stops.
  bool ReadLine(int fd, std::string& line) {
    while (true) {
      size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return true;
      }
      pollfd p{fd, POLLIN, 0};
      int ready = poll(&p, 1, 50);
      if (stop_) return false;
      if (ready <= 0) continue;
      char chunk[4096];
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  static void Reply(int fd, const std::string& text) {
    std::string line = text + "\r\n";
    send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  }

  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
  }

  void CheckLogin(int fd, SmtpSession& s, const std::string& user, const std::string& password) {
    s.auth_user = user;
    s.auth_password = password;
    s.authenticated = user == options_.user && password == options_.password;
    Reply(fd, s.authenticated ? "235 2.7.0 Authentication successful"
                              : "535 5.7.8 Authentication credentials invalid");
  }

  SmtpSession Talk(int fd) {
    SmtpSession s;
    buffer_.clear();
    Reply(fd, "220 localhost ESMTP test");
    std::string line;
    while (ReadLine(fd, line)) {
      s.commands.push_back(line);
      std::string verb = Upper(line.substr(0, line.find(' ')));
      std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
      if (verb == "EHLO") {
        if (options_.offer_auth) Reply(fd, "250-localhost");
        Reply(fd, options_.offer_auth ? "250 AUTH PLAIN LOGIN" : "250 localhost");
      } else if (verb == "HELO" || verb == "RSET" || verb == "NOOP") {
        Reply(fd, "250 OK");
      } else if (verb == "AUTH" && options_.offer_auth) {
        std::string mechanism = Upper(rest.substr(0, rest.find(' ')));
        std::string initial = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
        if (mechanism == "PLAIN") {
          if (initial.empty()) {
            Reply(fd, "334 ");
            if (!ReadLine(fd, initial)) break;
          }
          std::string decoded = DecodeBase64(initial);  // authzid NUL user NUL password
          size_t first = decoded.find('\0');
          size_t second = first == std::string::npos ? first : decoded.find('\0', first + 1);
          if (second == std::string::npos) {
            Reply(fd, "501 malformed");
            continue;
          }
          CheckLogin(fd, s, decoded.substr(first + 1, second - first - 1), decoded.substr(second + 1));
        } else if (mechanism == "LOGIN") {
          std::string user = initial, password;
          if (user.empty()) {
            Reply(fd, "334 VXNlcm5hbWU6");
            if (!ReadLine(fd, user)) break;
          }
          Reply(fd, "334 UGFzc3dvcmQ6");
          if (!ReadLine(fd, password)) break;
          CheckLogin(fd, s, DecodeBase64(user), DecodeBase64(password));
        } else {
          Reply(fd, "504 mechanism not supported");
        }
      } else if (verb == "MAIL") {
        s.mail_from = rest.substr(rest.find(':') + 1);
        Reply(fd, "250 OK");
      } else if (verb == "RCPT") {
        s.rcpt_to.push_back(rest.substr(rest.find(':') + 1));
        const bool refused =
            !options_.refused_recipient.empty() && s.rcpt_to.back().find(options_.refused_recipient) != std::string::npos;
        const int reply = refused ? 550 : options_.rcpt_reply;
        Reply(fd, reply == 250 ? "250 OK" : std::to_string(reply) + " mailbox unavailable");
      } else if (verb == "DATA") {
        Reply(fd, "354 go ahead");
        std::string data_line;
        while (ReadLine(fd, data_line) && data_line != ".") {
          if (data_line.rfind("..", 0) == 0) data_line.erase(0, 1);
          s.data += data_line + "\r\n";
        }
        Reply(fd, "250 OK queued");
      } else if (verb == "QUIT") {
        Reply(fd, "221 bye");
        break;
      } else {
        Reply(fd, "502 command not implemented");
      }
    }
    return s;
  }

  SmtpOptions options_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::string buffer_;  // used by the serving thread only
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<SmtpSession> sessions_;
};

}  // namespace velmora::testing
