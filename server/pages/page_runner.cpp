#include "server/pages/page_runner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "server/http/error_page.h"
#include "server/http/http_date.h"
#include "server/http/member_content_policy.h"
#include "server/http/set_cookie_rules.h"
#include "server/pages/compiled_page_cache.h"

namespace velmora {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// A header value may not break the header block: no CR, LF or NUL.
bool SafeHeaderValue(std::string_view value) { return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

bool SafeHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f || c == ':' || c == '(' || c == ')' || c == '<' || c == '>' || c == '@' ||
        c == ',' || c == ';' || c == '\\' || c == '"' || c == '/' || c == '[' || c == ']' || c == '?' ||
        c == '=' || c == '{' || c == '}') {
      return false;
    }
  }
  return true;
}

// Headers that decide where the answer ends; only the server may set them.
bool FramingHeader(std::string_view name) {
  std::string lower = Lower(name);
  return lower == "content-length" || lower == "transfer-encoding" || lower == "connection" ||
         lower == "keep-alive" || lower == "upgrade" || lower == "trailer";
}

// The redirect address as the page gave it, with bytes that may not stand in a header (controls,
// spaces, non-ASCII in the response's code page) percent-encoded, as a browser would send them.
std::string LocationHeader(std::string_view url_bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : url_bytes) {
    if (c <= 0x20 || c >= 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The content type without a charset parameter.
std::string MediaType(std::string_view content_type) {
  std::string lower = Lower(content_type);
  size_t at = lower.find("charset=");
  if (at == std::string::npos) return std::string(content_type);
  size_t start = content_type.rfind(';', at);
  if (start == std::string::npos) start = at;
  size_t end = content_type.find(';', at);
  std::string out = std::string(content_type.substr(0, start));
  if (end != std::string::npos) out += std::string(content_type.substr(end));
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  return out;
}

// DateTime values are the machine's local civil time. The last conversion of this thread is kept:
// mktime takes the C library's time zone lock and looks at the zone file on every call, and a page
// that expires "yesterday" asks for the same second for a whole second.
std::time_t LocalToUtc(const DateTime& local) {
  thread_local std::optional<DateTime> last_local;
  thread_local std::time_t last_utc = 0;
  if (last_local && *last_local == local) return last_utc;
  std::tm tm{};
  tm.tm_year = local.year() - 1900;
  tm.tm_mon = local.month() - 1;
  tm.tm_mday = local.day();
  tm.tm_hour = local.hour();
  tm.tm_min = local.minute();
  tm.tm_sec = local.second();
  tm.tm_isdst = -1;
  last_utc = std::mktime(&tm);
  last_local = local;
  return last_utc;
}

std::string Describe(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    return "error " + std::to_string(e.number()) + " (" + e.source() + "): " + e.description();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown exception";
  }
}

}  // namespace

void PageRunner::Run(const RawRequest& raw, const std::filesystem::path& file, std::shared_ptr<Session> session,
                     HttpAnswer& res) {
  std::unique_ptr<Page> page;
  // The page's files are looked at once: the kept page gives its code page and is the one run.
  std::shared_ptr<const CompiledPage> kept = engine_.Kept(file);
  try {
    CodePage code_page = kept ? kept->code_page : engine_.PageCodePage(file);
    page = host_.BeginPage(raw, std::move(session), code_page);
  } catch (const Error& e) {
    if (e.number() == err::kTypeMismatch) {
      log_.Error("page " + raw.path + ": request refused, fields cannot be decoded: " + e.description());
      SetErrorPage(res, 400);
    } else {
      log_.Error("page " + raw.path + " could not start: " + Describe(std::current_exception()));
      SetErrorPage(res, 500);
    }
    return;
  }

  std::exception_ptr failure;
  try {
    engine_.Run(*page, file, std::move(kept));
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    page->End();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) {
    log_.Error("page " + raw.path + " failed: " + Describe(failure));
    SetErrorPage(res, 500);
    return;
  }

  const Response& response = page->response();
  std::string charset = response.EffectiveCharset();
  if (charset.empty()) charset = page->server().code_page().charset();
  std::string body;
  std::string location;
  try {
    CodePage out = CodePage::FromName(charset);
    body = out.Encode(response.Body());
    if (!response.RedirectLocation().empty()) location = LocationHeader(out.Encode(response.RedirectLocation()));
  } catch (const Error& e) {
    log_.Error("page " + raw.path + ": the response cannot be written in charset \"" + charset +
               "\": " + e.description());
    SetErrorPage(res, 500);
    return;
  }

  std::vector<std::string> cookies = response.Cookies();
  for (const auto& [name, value] : response.Headers()) {
    if (Lower(name) == "set-cookie") cookies.push_back(value);
  }
  if (std::string refused = SetCookieRefusal(raw.path, cookies); !refused.empty()) {
    log_.Error("page " + raw.path + " failed: " + refused);
    SetErrorPage(res, 500);
    return;
  }

  res.status = response.Status();
  if (!location.empty()) {
    if (res.status < 300 || res.status > 399) res.status = 302;
    res.Set("Location", location);
  }

  std::time_t now = std::time(nullptr);
  if (response.Expires()) res.Set("Expires", FormatHttpDate(now + 60 * static_cast<std::time_t>(*response.Expires())));
  if (response.ExpiresAbsolute()) res.Set("Expires", FormatHttpDate(LocalToUtc(*response.ExpiresAbsolute())));
  const std::string& cache_control = response.CacheControl();
  res.Set("Cache-Control", cache_control.empty() || !SafeHeaderValue(cache_control) ? "private" : cache_control);

  for (const auto& [name, value] : response.Headers()) {
    if (FramingHeader(name)) {
      log_.Error("page " + raw.path + ": header \"" + name + "\" dropped, the server frames the answer itself");
      continue;
    }
    if (!SafeHeaderName(name) || !SafeHeaderValue(value)) {
      log_.Error("page " + raw.path + ": header \"" + name + "\" dropped, it is not a valid header");
      continue;
    }
    if (Lower(name) == "set-cookie") {
      res.Add(name, value);
    } else {
      res.Set(name, value);
    }
  }
  for (const std::string& cookie : response.Cookies()) {
    if (!SafeHeaderValue(cookie)) {
      log_.Error("page " + raw.path + ": a cookie was dropped, it is not a valid header");
      continue;
    }
    res.Add("Set-Cookie", cookie);
  }

  std::string content_type = MediaType(response.ContentType());
  if (content_type.empty() || !SafeHeaderValue(content_type)) content_type = "text/html";
  AddMemberContentHeaders(raw.path, res);
  if (response.StreamsBackup()) {
    // The front writes the archive to the connection itself; the page's text is dropped.
    res.Set("Content-Type", content_type);
    res.backup_body = true;
    return;
  }
  if (!response.BodyFile().empty()) {
    // A download: the file's bytes as they are, opened before the page (and a temporary file) goes.
    UniqueFd fd(::open(response.BodyFile().c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      log_.Error("page " + raw.path + ": the file it sends cannot be read: " + response.BodyFile());
      res = HttpAnswer();
      SetErrorPage(res, 500);
      return;
    }
    res.Set("Content-Type", content_type);
    res.file = std::move(fd);
    res.file_length = static_cast<uint64_t>(info.st_size);
    return;
  }
  res.Set("Content-Type", content_type + "; charset=" + charset);
  res.body = std::move(body);
}

}  // namespace velmora
