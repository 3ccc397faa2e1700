/*
 * Turns a mail into SMTP message text and hands it to a server through libcurl. The constructor
 * splits the server text into host and port and reports nothing wrong itself; a bad value surfaces
 * only at the next send. Send wraps Transmit so that success and failure are both tallied;
 * Transmit checks the server, has ComposeMailMessage check and build the text, then runs one
 * blocking transfer on its own curl handle. The sender's fields stay unchanged while sending, so
 * concurrent calls share only the tally and libcurl's one-time initialisation.
 */
#include "platform/mail_sender.h"

#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/error.h"

namespace velmora {
namespace {

// The connection phase counts towards the total below, so a sending thread can be held for about
// two minutes at worst.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kTransferTimeoutSeconds = 120;
// MIME allows at most 76 characters on a line of base64.
constexpr size_t kBase64LineLength = 76;
// With "=?gb2312?B?" before and "?=" after, the 60 characters make 73, within the 75 that RFC 2047
// allows for one encoded word. A longer charset name uses up that margin.
constexpr size_t kEncodedWordBytes = 45;  // raw bytes per encoded word: 60 base64 characters
constexpr size_t kServerLinesKept = 3;

// Three bytes become four characters, and a remainder is padded with "=": "Man" gives "TWFu", "Ma"
// gives "TWE=", "M" gives "TQ==". The uint8_t casts matter because a signed char of 0x80 or more
// would spread its sign bit over the neighbouring bytes.
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i < bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// One plain address: no spaces, controls, brackets or list separators, and a local part and a domain.
bool IsPlainAddress(std::string_view address) {
  for (char c : address) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || std::strchr("<>,;\"()[]\\", c) != nullptr) return false;
  }
  // The last "@" divides the address, and at least one character must stand on either side of it:
  // "a@x" passes, "@x" and "a@" do not.
  size_t at = address.rfind('@');
  return at != std::string_view::npos && at > 0 && at + 1 < address.size();
}

// Refusing control characters keeps CR and LF out, since either would end the header and begin
// another. The length cap leaves room for the header's name within SMTP's limit of 998 characters
// a line.
bool IsPlainHeaderText(std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return false;
  }
  return text.size() <= 900;
}

// A byte that cannot lead a sequence counts as one, so the caller's loop moves forward on
// malformed text too.
size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// RFC 2047 "B" encoded words in the charset, folded onto continuation lines; characters are never
// split between two words.
std::string EncodeHeaderText(std::string_view utf8, const std::string& charset, const CodePage& code_page) {
  if (IsPlainHeaderText(utf8)) return std::string(utf8);
  std::string out;
  std::string chunk;
  auto flush = [&] {
    if (chunk.empty()) return;
    if (!out.empty()) out += "\r\n ";
    out += "=?" + charset + "?B?" + Base64(chunk) + "?=";
    chunk.clear();
  };
  // Each character is encoded alone so that its size in the charset is known before it joins a
  // word. With two-byte characters a word takes 22 of them, 44 bytes; the 23rd would make 46, so
  // the word is closed first.
  for (size_t i = 0; i < utf8.size();) {
    // The minimum keeps a sequence cut off at the end of the text from reaching past it.
    size_t n = std::min(Utf8SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    std::string encoded = code_page.Encode(utf8.substr(i, n));
    if (chunk.size() + encoded.size() > kEncodedWordBytes) flush();
    chunk += encoded;
    i += n;
  }
  flush();
  return out;
}

// The time is taken in UTC to match the fixed "+0000", and the English names come from tables
// because the mail format does not follow the locale.
std::string MailDate(std::time_t now) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

// Joins 96 random bits, as 24 hex digits, to the sender's domain. The caller has already checked
// that the address holds an "@".
std::string MessageId(std::string_view from) {
  std::random_device random;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%08x%08x%08x", random(), random(), random());
  size_t at = from.rfind('@');
  return "<" + std::string(buffer) + "@" + std::string(from.substr(at + 1)) + ">";
}

struct UploadSource {
  std::string_view data;
  size_t offset = 0;
};

// libcurl calls this repeatedly, and the offset remembers how far it got. Once everything is
// copied it returns 0, which libcurl takes as the end of the message.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* source = static_cast<UploadSource*>(user);
  size_t n = std::min(size * count, source->data.size() - source->offset);
  std::memcpy(buffer, source->data.data() + source->offset, n);
  source->offset += n;
  return n;
}

// Keeps the server's last reply lines for the error text. Our own commands (which carry the AUTH
// exchange) are never kept.
int KeepServerReplies(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if (type != CURLINFO_HEADER_IN) return 0;
  auto* lines = static_cast<std::vector<std::string>*>(user);
  // The data has no terminating NUL, so its length must be passed.
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  lines->push_back(std::move(line));
  if (lines->size() > kServerLinesKept) lines->erase(lines->begin());
  return 0;
}

// Sends may start on several threads, and the global initialisation should run once before any
// handle is made.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

MailSender::MailSender(std::string server, std::string user, std::string password, MailTally* tally)
    : user_(std::move(user)), password_(std::move(password)), tally_(tally) {
  std::string_view text = server;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string_view port_text;
  // A v6 address contains colons itself, so the port is looked for only after the bracket:
  // "[::1]:2525" gives host "[::1]" and port 2525. The brackets stay in the host because the URL
  // needs them.
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close != std::string_view::npos) {
      host_ = std::string(text.substr(0, close + 1));
      if (close + 1 < text.size() && text[close + 1] == ':') port_text = text.substr(close + 2);
    } else {
      host_ = std::string(text);
    }
  } else if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host_ = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
  } else {
    host_ = std::string(text);
  }
  // Without port text, as in "host" or "host:", the default of 25 stays.
  if (!port_text.empty()) {
    int port = 0;
    for (char c : port_text) {
      // Testing the value before each further digit stops a long number before it can overflow an
      // int. The value -1 marks a bad port, which Transmit refuses.
      if (c < '0' || c > '9' || port > 65535) {
        port = -1;
        break;
      }
      port = port * 10 + (c - '0');
    }
    port_ = (port > 0 && port <= 65535) ? port : -1;
  }
}

std::string ComposeMailMessage(const MailMessage& message) {
  if (!IsPlainAddress(message.from))
    throw Error(err::kMail, "Mail: the sender address is not valid.", "MailSender");
  if (!IsPlainAddress(message.to))
    throw Error(err::kMail, "Mail: the recipient address is not valid.", "MailSender");
  // The charset goes unquoted into the Content-Type header and into encoded words, so a space,
  // semicolon or quote would break their syntax.
  if (!IsPlainHeaderText(message.charset) || !IsPlainHeaderText(message.content_type) ||
      message.charset.find_first_of(" ;\"") != std::string::npos) {
    throw Error(err::kMail, "Mail: the content type or character set is not valid.", "MailSender");
  }
  CodePage code_page = CodePage::FromName(message.charset);
  std::string text;
  text += "Date: " + MailDate(std::time(nullptr)) + "\r\n";
  text += "From: " + message.from + "\r\n";
  text += "To: " + message.to + "\r\n";
  text += "Subject: " + EncodeHeaderText(message.subject, message.charset, code_page) + "\r\n";
  text += "Message-ID: " + MessageId(message.from) + "\r\n";
  text += "X-Priority: " + std::to_string(message.priority) + "\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: " + message.content_type + "; charset=" + message.charset + "\r\n";
  text += "Content-Transfer-Encoding: base64\r\n";
  text += "\r\n";
  std::string body = Base64(code_page.Encode(message.html_body));
  // A body of 100 base64 characters becomes lines of 76 and 24; an empty body adds no line.
  for (size_t i = 0; i < body.size(); i += kBase64LineLength) {
    text += body.substr(i, kBase64LineLength);
    text += "\r\n";
  }
  return text;
}

// Errors raised before any connection, such as a bad address, count as failed too. The exception
// then goes on to the caller unchanged.
void MailSender::Send(const MailMessage& message) const {
  try {
    Transmit(message);
  } catch (...) {
    if (tally_ != nullptr) tally_->Count(false);
    throw;
  }
  if (tally_ != nullptr) tally_->Count(true);
}

void MailSender::Transmit(const MailMessage& message) const {
  std::string where = host_ + ":" + std::to_string(port_);
  if (host_.empty()) throw Error(err::kMail, "Mail: no mail server is configured.", "MailSender");
  if (port_ <= 0) throw Error(err::kMail, "Mail: the mail server's port is not valid.", "MailSender");
  // Composing first means that an invalid message throws without contacting the server.
  std::string text = ComposeMailMessage(message);

  InitCurlOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw Error(err::kMail, "Mail: cannot start the mail transfer.", "MailSender");
  CURL* c = curl.get();
  std::string url = (port_ == 465 ? "smtps://" : "smtp://") + where;
  std::string from = "<" + message.from + ">";
  // libcurl keeps a pointer to this list instead of copying it, so it must exist until the
  // transfer is over.
  std::unique_ptr<curl_slist, SlistDeleter> recipients(
      curl_slist_append(nullptr, ("<" + message.to + ">").c_str()));
  UploadSource source{text};
  std::vector<std::string> replies;
  char error_buffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a process with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &source);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &KeepServerReplies);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &replies);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // feeds KeepServerReplies only; nothing is printed
  if (!user_.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str());
  }

  CURLcode result = curl_easy_perform(c);
  if (result == CURLE_OK) return;

  // The buffer starts out empty, so text in it is libcurl's detailed reason; otherwise the general
  // text for the result code serves.
  std::string reason = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(result);
  std::string description = "Mail: sending through " + where + " failed: " + reason;
  if (!replies.empty()) {
    description += " (server: ";
    for (size_t i = 0; i < replies.size(); ++i) description += (i ? " | " : "") + replies[i];
    description += ")";
  }
  // Masks the password wherever it appears literally in the text, for instance in a server reply
  // that echoes it. An empty password must be skipped because it would match at every position.
  // The search resumes behind the mask, or a password such as "*" would be found in its own
  // replacement for ever.
  if (!password_.empty()) {
    constexpr std::string_view kHidden = "****";
    for (size_t at = description.find(password_); at != std::string::npos;
         at = description.find(password_, at + kHidden.size())) {
      description.replace(at, password_.size(), kHidden);
    }
  }
  throw Error(err::kMail, description, "MailSender");
}

}  // namespace velmora
