// The HTTP front end over real sockets: many clients at once, idle and slow clients beside a normal
// one, pipelining, strict lengths, byte ranges, one value per header, limits, the port check and the
// log reopened on SIGHUP.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/demo_server.h"

namespace velmora::testing {
namespace {

// Every client socket is a descriptor: the soft limit goes up to the hard one.
void RaiseDescriptorLimit() {
  // Raising the soft limit as far as the hard one needs no privilege. A failure is ignored, and
  // the tests then run with the limit they have. The server runs in this process too, so a test
  // connection takes two descriptors, one for each end.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A blocking loopback connection for traffic an ordinary HTTP client would not send: one byte at a
// time, several requests in one write, or nothing at all. It owns its descriptor and closes it
// when destroyed, so a test holds a connection open simply by keeping the object alive.
// ReadAnswers does the parsing and uses the object to keep bytes between calls.
class Socket {
 public:
  explicit Socket(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket or connect does not throw. It leaves connected() false, and fd_ is tested
    // first so that connect is not called on an invalid descriptor.
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A read that gets nothing for 20 s fails, so a silent server ends the test instead of hanging
    // it.
    timeval timeout{20, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  // The moved-from object is left with -1, so its destructor closes nothing and the descriptor
  // keeps one owner. A vector of sockets depends on this whenever it grows and moves its elements.
  Socket(Socket&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_), pending_(std::move(other.pending_)) {}
  Socket(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  // Bytes received but not yet read as an answer.
  std::string& pending() const { return pending_; }

  // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
  // closed connection into a false result, where SIGPIPE would end the whole test process. After
  // false, some of the bytes may already have gone out.
  bool Send(const std::string& bytes) const {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  bool connected_ = false;
  // Mutable because ReadAnswers takes a const Socket but has to leave bytes here: one recv may
  // bring the end of one answer and the start of the next, and a later call goes on from them.
  mutable std::string pending_;
};

struct Answer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Names are compared without regard to case and the first match wins. A missing header reads the
  // same as an empty one, which the keep-alive test uses to expect no Connection header.
  std::string Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return "";
  }
};

// Reads `count` answers from the socket (Content-Length framing; HEAD answers have no body when
// head_only). Stops early when the server closes or a read times out.
std::vector<Answer> ReadAnswers(const Socket& socket, size_t count, bool head_only = false) {
  std::vector<Answer> answers;
  std::string& pending = socket.pending();
  char buffer[16384];
  while (answers.size() < count) {
    // Parsing starts over from the front of the buffer after each recv, and nothing is removed
    // until an answer is there in full. An incomplete head or body therefore just falls through to
    // the next read.
    size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      Answer answer;
      std::string head = pending.substr(0, end);
      answer.status = RawStatus(head);
      size_t line = head.find("\r\n");
      // line is the position of the break before a field, and next the one after it. With
      // "HTTP/1.1 200 OK" the first break is at 15. If "Content-Length: 5" follows, next is 34,
      // and the field starts at 17 with 34 - 15 - 2 = 17 characters. The last field has no break
      // after it, as head stops before the blank line.
      while (line != std::string::npos) {
        size_t next = head.find("\r\n", line + 2);
        std::string field = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
        size_t colon = field.find(':');
        if (colon != std::string::npos) {
          std::string value = field.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(0, 1);
          answer.headers.emplace_back(field.substr(0, colon), value);
        }
        line = next;
      }
      std::string length_text = answer.Header("Content-Length");
      // A HEAD answer states the length of a body that is not sent. Counting it would take bytes
      // of the following answer or wait for ones that never come. An answer without a
      // Content-Length is taken to have no body.
      size_t length = head_only || length_text.empty() ? 0 : std::stoul(length_text);
      // The 4 is the line break pair that ends the head. With end at 40 and a body of 5, 49 bytes
      // must be present, and exactly those are erased so that a pipelined answer behind them stays
      // intact.
      if (pending.size() >= end + 4 + length) {
        answer.body = pending.substr(end + 4, length);
        pending.erase(0, end + 4 + length);
        answers.push_back(std::move(answer));
        continue;
      }
    }
    ssize_t n = recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
  }
  return answers;
}

// extra must hold complete header lines, each with its own line break, because the blank line that
// ends the head follows it directly.
std::string GetRequest(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

TEST_F(DemoServer, ManyClientsConnectingAtOnceAreAllAnswered) {
  RaiseDescriptorLimit();
  WritePage("s/hello.txt", "hello");
  constexpr int kClients = 512;
  std::vector<Socket> clients;
  clients.reserve(kClients);
  // All connect before any sends, so the connections queue up before the server accepts them.
  for (int i = 0; i < kClients; ++i) clients.emplace_back(port());
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(clients[i].connected());
    ASSERT_TRUE(clients[i].Send(GetRequest("/s/hello.txt", "Connection: close\r\n")));
  }
  // Answers are counted instead of asserted one by one, so a failure tells how many of the 512
  // clients were served.
  int answered = 0;
  for (int i = 0; i < kClients; ++i) {
    std::vector<Answer> answers = ReadAnswers(clients[i], 1);
    if (answers.size() == 1 && answers[0].status == 200 && answers[0].body == "hello") ++answered;
  }
  EXPECT_EQ(answered, kClients);
}

TEST_F(DemoServer, IdleAndSlowClientsDoNotStopANormalRequest) {
  RaiseDescriptorLimit();
  WritePage("t/ok.asp", "<%@ LANGUAGE=\"JScript\" %>ok");
  std::vector<Socket> idle;
  for (int i = 0; i < 1000; ++i) {
    idle.emplace_back(port());
    ASSERT_TRUE(idle.back().connected());
  }
  std::vector<Socket> slow;
  for (int i = 0; i < 200; ++i) {
    slow.emplace_back(port());
    ASSERT_TRUE(slow.back().connected());
  }
  // The slow clients send their head one byte a second.
  std::atomic<bool> done{false};
  std::thread dripping([&] {
    const std::string head = GetRequest("/t/ok.asp");
    for (size_t at = 0; at < head.size() && !done; ++at) {
      // The result of Send is ignored, as it does not matter to this test whether a slow client
      // gets dropped on the way.
      for (const Socket& s : slow) s.Send(head.substr(at, 1));
      // The second is split into ten waits of 100 ms that look at done each time, so the join at
      // the end takes about a tenth of a second and not a whole one.
      for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // A liveness check with a generous bound, not a measure of speed.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    httplib::Client client("127.0.0.1", port());
    client.set_connection_timeout(1, 0);
    client.set_read_timeout(1, 0);
    auto res = client.Get("/t/ok.asp");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "ok");
    // The pauses spread the three requests over more than a second, so they meet the slow heads at
    // different stages.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  done = true;
  dripping.join();
}

TEST_F(DemoServer, SlowHeadsAndSlowBodiesAreDropped) {
  WritePage("t/ok.asp", "<%@ LANGUAGE=\"JScript\" %>ok");
  // One sends its head a byte every half second: each byte arrives well within any per-read timeout,
  // but the head as a whole has 10 s. The other sends a 100 kB body at 20 bytes a second, far below
  // the body's minimum rate.
  Socket slow_head(port());
  Socket slow_body(port());
  ASSERT_TRUE(slow_body.Send("POST /t/ok.asp HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: 100000\r\n\r\n"));
  // With the padding the head is 156 bytes long. At two bytes a second it would take 78 s to send,
  // far beyond the 40 s bound below, so a connection that ends within the bound was ended by the
  // server.
  const std::string head = GetRequest("/t/ok.asp", "X-Padding: " + std::string(100, 'p') + "\r\n");
  const auto start = std::chrono::steady_clock::now();
  bool head_open = true;
  bool body_open = true;
  for (size_t at = 0; at < head.size() && (head_open || body_open); ++at) {
    if (head_open) head_open = slow_head.Send(head.substr(at, 1));
    if (body_open) body_open = slow_body.Send(std::string(10, 'a'));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Send can still succeed after the server has closed, because the kernel merely queues the
    // bytes. Each round therefore also looks at the reading side, with a poll that does not wait.
    for (Socket* s : {&slow_head, &slow_body}) {
      pollfd pfd{s->fd(), POLLIN, 0};
      if (poll(&pfd, 1, 0) == 1) {
        char byte = 0;
        // Zero means an orderly close and a negative result an error such as a reset, and both
        // count as dropped. If the server sends an answer before closing, its bytes are taken one
        // a round until the end shows.
        if (recv(s->fd(), &byte, 1, MSG_DONTWAIT) <= 0) (s == &slow_head ? head_open : body_open) = false;
      }
    }
  }
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(head_open) << "still open after " << seconds << " s";
  EXPECT_FALSE(body_open) << "still open after " << seconds << " s";
  EXPECT_LT(seconds, 40) << "dropped before the whole head was sent";
}

TEST_F(DemoServer, PipelinedRequestsAreAnsweredInOrder) {
  WritePage("s/one.txt", "first file");
  WritePage("s/two.txt", "second file");
  WritePage("t/echo.asp", "<%@ LANGUAGE=\"JScript\" %>form <%= Request.Form(\"x\") %>");
  WritePage("t/query.asp", "<%@ LANGUAGE=\"JScript\" %>query <%= Request.QueryString(\"q\") %>");
  Socket client(port());
  ASSERT_TRUE(client.connected());
  std::string body = "x=posted";
  // All six requests leave in one write and mix pages, files, a form post and a HEAD. A file that
  // could be ready sooner must not overtake the page asked for before it.
  std::string all = GetRequest("/t/query.asp?q=1") + GetRequest("/s/one.txt") +
                    "POST /t/echo.asp HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body +
                    GetRequest("/t/query.asp?q=2") + "HEAD /s/two.txt HTTP/1.1\r\nHost: x\r\n\r\n" +
                    GetRequest("/s/two.txt", "Connection: close\r\n");
  ASSERT_TRUE(client.Send(all));
  // The answers are read in three calls because only the fifth is a HEAD answer. Its
  // Content-Length is 11, the size of "second file", but no body follows, and a normal read would
  // swallow 11 bytes of the sixth answer.
  std::vector<Answer> first = ReadAnswers(client, 4);
  std::vector<Answer> head = ReadAnswers(client, 1, /*head_only=*/true);
  std::vector<Answer> last = ReadAnswers(client, 1);
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].body, "query 1");
  EXPECT_EQ(first[1].body, "first file");
  EXPECT_EQ(first[2].body, "form posted");
  EXPECT_EQ(first[3].body, "query 2");
  ASSERT_EQ(head.size(), 1u);
  EXPECT_EQ(head[0].status, 200);
  EXPECT_EQ(head[0].Header("Content-Length"), "11");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].body, "second file");
  EXPECT_EQ(last[0].Header("Connection"), "close");
}

TEST_F(DemoServer, KeepAliveFollowsTheProtocolVersion) {
  WritePage("s/one.txt", "first file");
  // HTTP/1.1 keeps a connection open unless told to close, and HTTP/1.0 closes it unless asked to
  // keep it. Staying open is the default for 1.1, so no Connection header is expected there, while
  // a 1.0 client has to be told.
  struct Case {
    const char* version;
    const char* connection;
    const char* answered_connection;
    bool kept;
  } cases[] = {
      {"HTTP/1.1", "", "", true},
      {"HTTP/1.1", "Connection: close\r\n", "close", false},
      {"HTTP/1.0", "", "close", false},
      {"HTTP/1.0", "Connection: keep-alive\r\n", "keep-alive", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.connection);
    Socket client(port());
    std::string request = std::string("GET /s/one.txt ") + c.version + "\r\nHost: x\r\n" + c.connection + "\r\n";
    ASSERT_TRUE(client.Send(request));
    std::vector<Answer> first = ReadAnswers(client, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].body, "first file");
    EXPECT_EQ(first[0].Header("Connection"), c.answered_connection);
    // This Send may succeed even on a connection the server has closed, so its result says
    // nothing. What decides is whether a second answer arrives.
    client.Send(request);
    EXPECT_EQ(ReadAnswers(client, 1).size(), c.kept ? 1u : 0u);
  }
}

TEST_F(DemoServer, MalformedLengthsAndEncodingsAreRefused) {
  // The page would leave a trace in the application state if it ran.
  WritePage("t/mark.asp", "<%@ LANGUAGE=\"JScript\" %><% Application(\"ran\", \"yes\"); %>ok");
  // In each case the end of the body is contradictory or unreadable: two different lengths, a
  // length that is not plain digits, a length beside a chunked body, a coding other than chunked,
  // or a chunk size that is not hexadecimal. A server that guessed could take leftover body bytes
  // for the next request.
  struct Case {
    const char* headers;
    const char* body;
  } cases[] = {
      {"Content-Length: 3\r\nContent-Length: 4\r\n", "x=1"},
      {"Content-Length: abc\r\n", "x=1"},
      {"Content-Length: -1\r\n", "x=1"},
      {"Content-Length: 3 4\r\n", "x=1"},
      {"Content-Length: 0x3\r\n", "x=1"},
      {"Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", "x=1"},
      {"Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", "3\r\nx=1\r\n0\r\n\r\n"},
      {"Transfer-Encoding: gzip\r\n", "x=1"},
      {"Transfer-Encoding: chunked\r\n", "zz\r\nx=1\r\n0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    std::string answer = RawExchange(port(), std::string("POST /t/mark.asp HTTP/1.1\r\nHost: x\r\n") + c.headers +
                                                 "Connection: close\r\n\r\n" + c.body);
    EXPECT_EQ(RawStatus(answer), 400) << answer.substr(0, 200);
  }
  // Reading the state directly from the host catches a page that ran although the answer was 400.
  // This check must stay ahead of the valid requests below, since those run the page and set the
  // value.
  EXPECT_TRUE(server().host().application().Get("ran").IsEmpty());

  // Equal repeated lengths and chunked bodies are fine.
  EXPECT_EQ(RawStatus(RawExchange(port(), "POST /t/mark.asp HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
                                          "Content-Length: 3\r\nConnection: close\r\n\r\nx=1")),
            200);
  EXPECT_EQ(RawStatus(RawExchange(port(), "POST /t/mark.asp HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                                          "Connection: close\r\n\r\n3\r\nx=1\r\n0\r\n\r\n")),
            200);
}

TEST_F(DemoServer, FormBodiesUpToTheBodyLimitArePosted) {
  WritePage("t/length.asp", "<%@ LANGUAGE=\"JScript\" %><%= String(Request.Form(\"text\")).length %>");
  httplib::Client client = Client();
  // "text=" makes each body five bytes longer than size, so 8192 posts 8197 bytes. The page
  // answers with the length of the field it received, and a body cut short would show as a smaller
  // number.
  for (size_t size : {size_t{100}, size_t{8192}, size_t{9000}, size_t{500000}}) {
    SCOPED_TRACE(size);
    auto res = client.Post("/t/length.asp", "text=" + std::string(size, 'a'), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << Log();
    EXPECT_EQ(res->body, std::to_string(size));
  }
}

TEST_F(DemoServer, FolderRedirectsNeverNameAnotherHost) {
  WritePage("Home/index.htm", "home");
  // A browser reads a Location that starts with "//" as the name of a host. Leading slashes are
  // therefore merged into one, and the slash that marks the folder goes before the query:
  // "///Home?x=1" becomes "/Home/?x=1". An encoded backslash stays encoded.
  struct Case {
    const char* target;
    const char* location;
  } cases[] = {
      {"/Home", "/Home/"},
      {"//Home", "/Home/"},
      {"///Home?x=1", "/Home/?x=1"},
      {"/%5cHome", "/%5cHome/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::string answer = RawExchange(port(), GetRequest(c.target, "Connection: close\r\n"));
    EXPECT_EQ(RawStatus(answer), 301);
    // The line breaks on both sides make this a match of the whole header line, so a longer
    // location cannot pass.
    EXPECT_NE(answer.find(std::string("\r\nLocation: ") + c.location + "\r\n"), std::string::npos) << answer;
  }
  // "/\Home" would be read by a browser as "//Home".
  std::string backslash = RawExchange(port(), GetRequest("/\\Home", "Connection: close\r\n"));
  EXPECT_NE(backslash.find("\r\nLocation: /Home/\r\n"), std::string::npos) << backslash;
}

TEST_F(DemoServer, ByteRangesAnswerPartialContent) {
  std::string small = "0123456789abcdefghij";  // 20 bytes
  std::string large;
  // Counting numbers are used instead of one repeated byte, so a range taken from the wrong offset
  // gives a different text.
  for (int i = 0; large.size() < 300000; ++i) large += std::to_string(i) + ",";
  WritePage("s/small.txt", small);
  WritePage("s/large.bin", large);
  const std::string large_size = std::to_string(large.size());
  // Both ends of a range are inclusive, so 0-4 is five bytes. "-3" asks for the last three, from
  // 20 - 3 = 17 to 19, and an end past the file is cut, as 10-100 gives 10-19. A start at or
  // beyond the size gives 416. Several ranges, a reversed range or another unit are ignored, and
  // the whole file comes with 200.
  struct Case {
    const char* file;
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  } cases[] = {
      {"/s/small.txt", "bytes=0-4", 206, "bytes 0-4/20", "01234"},
      {"/s/small.txt", "bytes=15-", 206, "bytes 15-19/20", "fghij"},
      {"/s/small.txt", "bytes=-3", 206, "bytes 17-19/20", "hij"},
      {"/s/small.txt", "bytes=10-100", 206, "bytes 10-19/20", "abcdefghij"},
      {"/s/small.txt", "bytes=20-", 416, "bytes */20", ""},
      {"/s/small.txt", "bytes=100-200", 416, "bytes */20", ""},
      {"/s/small.txt", "bytes=0-1,5-6", 200, "", small},
      {"/s/small.txt", "bytes=5-2", 200, "", small},
      {"/s/small.txt", "lines=1-2", 200, "", small},
      {"/s/large.bin", "bytes=100000-199999", 206, "bytes 100000-199999/" + large_size, large.substr(100000, 100000)},
      {"/s/large.bin", "bytes=-5", 206, "bytes " + std::to_string(large.size() - 5) + "-" +
                                            std::to_string(large.size() - 1) + "/" + large_size,
       large.substr(large.size() - 5)},
  };
  httplib::Client client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.range);
    auto res = client.Get(c.file, {{"Range", c.range}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("Content-Range"), c.content_range);
    // The body of a 416 answer is left open here, but the length check below still applies to it.
    if (c.status != 416) {
      EXPECT_EQ(res->body, c.body);
    }
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size()));
  }
  // The whole large file (sent with sendfile) and a range that If-Range no longer matches.
  auto whole = client.Get("/s/large.bin");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, large);
  // If-Range asks for the part only if the file still has the given tag. Otherwise the whole file
  // is sent, so that a client does not join pieces of two different contents.
  auto stale = client.Get("/s/small.txt", {{"Range", "bytes=0-4"}, {"If-Range", "\"stale\""}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 200);
  EXPECT_EQ(stale->body, small);
  auto fresh = client.Get("/s/small.txt", {{"Range", "bytes=0-4"}, {"If-Range", whole->get_header_value("ETag")}});
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->status, 200) << "the large file's tag is not the small file's";
}

TEST_F(DemoServer, EveryPageAnswerHasEachHeaderOnce) {
  WritePage("t/cache.asp",
            "<%@ LANGUAGE=\"JScript\" %><% Response.CacheControl = \"public\"; Response.Expires = 5;"
            " Response.AddHeader(\"Cache-Control\", \"no-cache\"); Response.AddHeader(\"Expires\", \"0\");"
            " Response.AddHeader(\"X-One\", \"a\"); Response.AddHeader(\"x-one\", \"b\"); %>cached");
  struct Case {
    const char* target;
    const char* accept;
  } cases[] = {
      {"/wap/index.asp?userid=3&username=anna&siteid=1", "application/vnd.wap.xhtml+xml,text/html"},
      {"/wap/index.asp?userid=3&username=anna&siteid=1", "text/vnd.wap.wml"},
      {"/Login.asp", "text/html"},
      {"/t/cache.asp", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.accept);
    std::string answer =
        RawExchange(port(), GetRequest(c.target, std::string("Accept: ") + c.accept + "\r\nConnection: close\r\n"));
    ASSERT_NE(RawStatus(answer), 0);
    std::map<std::string, int> seen;
    std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    size_t line = head.find("\r\n");
    while (line != std::string::npos) {
      size_t next = head.find("\r\n", line + 2);
      std::string field = head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2);
      std::string name = field.substr(0, field.find(':'));
      // Header names ignore case, so they are counted in lower case, and "X-One" and "x-one" would
      // count as a repeat. The cast to unsigned char is needed because tolower is undefined for
      // negative values.
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Set-Cookie is the exception, since each cookie needs a header line of its own.
      if (name != "set-cookie") {
        EXPECT_EQ(++seen[name], 1) << name << " repeated in\n" << head;
      }
      line = next;
    }
  }
  // The page's own header replaces the host's default.
  auto res = Client().Get("/t/cache.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache");
  EXPECT_EQ(res->get_header_value("Expires"), "0");
  // The page adds "X-One" with "a" and then "x-one" with "b". The later value replaces the earlier
  // one instead of adding a second line, just as no-cache replaced the "public" set before it.
  EXPECT_EQ(res->get_header_value("X-One"), "b");
}

TEST_F(DemoServer, AccessLogCarriesDurationAndUser) {
  // The page sets the session's user name itself, so no login is needed. Both bodies have a known
  // size that the log must repeat: 2 bytes for "in" and 12 for "twelve bytes".
  WritePage("t/as.asp", "<%@ LANGUAGE=\"JScript\" %><% Session(\"UserName\", \"anna\"); %>in");
  WritePage("s/a.txt", "twelve bytes");
  httplib::Client client = Client();
  ASSERT_TRUE(client.Get("/t/as.asp"));
  ASSERT_TRUE(client.Get("/s/a.txt"));
  // A request is logged once its answer has left, which may be just after the client has it.
  std::string log = Log();
  // Waits at most 100 times 20 ms, or 2 s. If the line never comes, the checks below fail and
  // print the log.
  for (int i = 0; i < 100 && log.find("/s/a.txt") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = Log();
  }
  // Address, "METHOD target", status, bytes, microseconds, user ("-" when none).
  EXPECT_NE(log.find("\"GET /t/as.asp\" 200 2 "), std::string::npos) << log;
  EXPECT_NE(log.find("us anna\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /s/a.txt\" 200 12 "), std::string::npos) << log;
  EXPECT_NE(log.find("us -\n"), std::string::npos) << log;
}

TEST_F(DemoServer, StoppingLetsARunningPageFinish) {
  WritePage("t/slow.asp",
            "<%@ LANGUAGE=\"JScript\" %><% var until = new Date().getTime() + 800;"
            " while (new Date().getTime() < until) {} %>finished");
  Socket running(port());
  Socket idle(port());
  ASSERT_TRUE(running.Send(GetRequest("/t/slow.asp")));
  // The page runs for 800 ms, so a stop after 300 ms falls while it is still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Stop runs on a thread of its own so that this one can read the answer while the stop is under
  // way.
  std::thread stopping([this] { server().Stop(); });
  std::vector<Answer> answers = ReadAnswers(running, 1);
  stopping.join();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[0].body, "finished");
  // The request did not ask for a close, so this header comes from the server's own decision to
  // stop.
  EXPECT_EQ(answers[0].Header("Connection"), "close");
  char byte = 0;
  // Zero means the server closed the connection in order. Had it stayed open, recv would return -1
  // after the 20 s timeout.
  EXPECT_EQ(recv(idle.fd(), &byte, 1, 0), 0) << "an idle connection is closed";
}

// A stop that comes between binding and serving (a signal right after start) leaves serving with
// nothing to do, and no error.
TEST(HttpServerLifecycle, AStopBeforeServingEndsServingAtOnce) {
  std::filesystem::path dir = MakeTempDir("velmora-stop-first");
  std::filesystem::create_directories(dir / "www");
  Installation installation;
  installation.web_root = dir / "www";
  installation.data_dir = dir;
  installation.library_dir = std::filesystem::path(VELMORA_BINARY_DIR) / "lib";
  {
    // The inner block destroys the server and its log before the folder that holds the log file is
    // removed.
    RequestLog log(dir / "server.log");
    HttpServer server(installation, log, {.threads = 1, .page_program = PageProgram()});
    // Port 0 lets the kernel pick a free port, so the test cannot collide with another server.
    server.Bind({"127.0.0.1", 0});
    server.Stop();
    // Stop came first and on the same thread, so nobody is left to end Serve. If it forgot the
    // earlier stop, this call would not return.
    EXPECT_NO_THROW(server.Serve());
  }
  std::filesystem::remove_all(dir);
}

// A server with one page worker, one waiting place and at most four connections.
class SmallServer : public DemoServer {
 protected:
  HttpServerOptions Options() const override { return {.threads = 1, .page_queue = 1, .max_connections = 4, .page_program = PageProgram()}; }
};

TEST_F(SmallServer, AFullPageQueueAnswers503WithRetryAfter) {
  WritePage("t/slow.asp",
            "<%@ LANGUAGE=\"JScript\" %><% var until = new Date().getTime() + 1500;"
            " while (new Date().getTime() < until) {} %>slow");
  std::vector<Socket> clients;
  // The requests start 100 ms apart, well within the 1.5 s the first page runs. The first takes
  // the only worker, the second the only waiting place, and the third finds both taken and gets
  // the 503.
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back(port());
    ASSERT_TRUE(clients.back().Send(GetRequest("/t/slow.asp", "Connection: close\r\n")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::map<int, int> statuses;
  std::string retry_after;
  for (const Socket& c : clients) {
    std::vector<Answer> answers = ReadAnswers(c, 1);
    ASSERT_EQ(answers.size(), 1u);
    ++statuses[answers[0].status];
    if (answers[0].status == 503) retry_after = answers[0].Header("Retry-After");
  }
  EXPECT_EQ(statuses[200], 2);
  EXPECT_EQ(statuses[503], 1);
  EXPECT_EQ(retry_after, "1");
}

TEST_F(SmallServer, AtTheConnectionCapNewConnectionsWaitAndTheLogSaysSo) {
  WritePage("s/a.txt", "text");
  std::vector<Socket> idle;
  for (int i = 0; i < 4; ++i) idle.emplace_back(port());
  // Gives the server time to accept all four idle connections, so that the cap is reached before
  // the fifth client connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The kernel completes a connection from the listen queue before the server accepts it.
  // Connecting and sending therefore work at the cap, and only the answer is held back.
  Socket waiting(port());
  ASSERT_TRUE(waiting.connected()) << "queued by the kernel";
  ASSERT_TRUE(waiting.Send(GetRequest("/s/a.txt", "Connection: close\r\n")));
  pollfd pfd{waiting.fd(), POLLIN, 0};
  EXPECT_EQ(poll(&pfd, 1, 300), 0) << "not answered while the cap holds";
  EXPECT_NE(Log().find("connection limit of 4 reached"), std::string::npos) << Log();
  idle.pop_back();  // one closes: the waiting one is accepted and answered
  std::vector<Answer> answers = ReadAnswers(waiting, 1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].body, "text");
}

// Runs velmora-server with the arguments; returns its exit status and what it wrote.
struct ServerRun {
  // Stays -1 when the command could not be started, and is set to -1 when it did not exit
  // normally.
  int status = -1;
  std::string output;
};

ServerRun RunServer(const std::string& args) {
  // The text is run by a shell without quoting, so the arguments must not contain spaces or shell
  // characters. "2>&1" puts error messages into the captured output as well.
  std::string command = std::string(VELMORA_BINARY_DIR) + "/server/velmora-server " + args + " 2>&1";
  ServerRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // pclose waits for the command to end and returns a wait status, from which the exit code still
  // has to be extracted. Together with the read loop this makes the function fit only for runs
  // that end by themselves.
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(DemoServer, ASecondServerOnAUsedPortExitsWithAClearMessage) {
  ServerRun second = RunServer("--root " + root().string() + " --listen 127.0.0.1:" + std::to_string(port()));
  EXPECT_NE(second.status, 0);
  EXPECT_NE(second.output.find("port " + std::to_string(port()) + " is already in use"), std::string::npos)
      << second.output;
  // The first server still answers alone.
  auto res = Client().Get("/Login.asp");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(DemoServer, SighupReopensTheLogAndSigtermStops) {
  const std::filesystem::path log = root() / "own.log";
  const std::filesystem::path out = root() / "own.out";
  WritePage("s/a.txt", "text");
  // The strings are built before the fork. The child is a copy of a process with several threads,
  // one of which may have held the allocator's lock, so until execl it makes only plain system
  // calls.
  std::string command = std::string(VELMORA_BINARY_DIR) + "/server/velmora-server";
  std::string root_arg = root().string();
  std::string log_arg = log.string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(command.c_str(), command.c_str(), "--root", root_arg.c_str(), "--listen", "127.0.0.1:0", "--log",
          log_arg.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and buffered output that the
    // child copied from the test process.
    _exit(127);
  }
  int own_port = 0;
  // The server was started on port 0, so its real port has to be read from what it prints. The
  // wait is at most 300 times 50 ms, or 15 s.
  for (int i = 0; i < 300 && own_port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string text = ReadAll(out);
    size_t at = text.find("http://127.0.0.1:");
    if (at != std::string::npos) own_port = std::atoi(text.c_str() + at + 17);
  }
  ASSERT_NE(own_port, 0) << ReadAll(out);

  httplib::Client client("127.0.0.1", own_port);
  ASSERT_TRUE(client.Get("/s/a.txt?before"));
  // The request is logged once its answer has left, which may be just after the client has it.
  for (int i = 0; i < 100 && ReadAll(log).find("/s/a.txt?before") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::filesystem::rename(log, root() / "own.log.1");  // what a log rotation does
  // An open file keeps its descriptor when it is renamed, so until this signal the server goes on
  // writing to own.log.1. The rename must come first, or reopening by name would find the old file
  // again.
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  std::string reopened;
  // The signal is handled at some later moment. Waiting for the message in the new file, for up to
  // 5 s, keeps the next request from being logged in the old one.
  for (int i = 0; i < 100 && reopened.find("log reopened") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reopened = ReadAll(log);
  }
  ASSERT_TRUE(client.Get("/s/a.txt?after")) << "the server lives on after SIGHUP";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  // Once the process has ended its logs are complete, so the checks below can read them without
  // polling.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A signal that was not handled would have killed the process and made WIFEXITED false, so this
  // shows an orderly stop.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::string old_log = ReadAll(root() / "own.log.1");
  std::string new_log = ReadAll(log);
  EXPECT_NE(old_log.find("/s/a.txt?before"), std::string::npos) << old_log;
  EXPECT_EQ(old_log.find("/s/a.txt?after"), std::string::npos) << old_log;
  EXPECT_NE(new_log.find("/s/a.txt?after"), std::string::npos) << new_log;
  EXPECT_NE(new_log.find("stopping on SIGTERM"), std::string::npos) << new_log;
}

}  // namespace
}  // namespace velmora::testing
