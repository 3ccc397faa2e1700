/*
 * Screens a request by its field values, referer and session level, and strips certain sequences
 * from single values. The checks read CurrentPage(), so the host objects must be bound before they
 * run. CheckRequestKeywords ends the response itself, while CheckReferer and CheckUserLevel
 * redirect through ShowError; each reports a refusal as false, and the caller must then stop.
 */
#include "framework/request_guards.h"

#include <cmath>
#include <utility>

#include "framework/page_context.h"
#include "platform/component/dispatch.h"
#include "platform/error.h"

namespace velmora {

const char* const kRefererMessage =
    "<strong><font color=red>严重警告：非法访问!</font></strong><br>"
    "以任何方式攻击、影响本站的正常运转都是一种犯法的行为，都将承担法律责任！";
const char* const kNotLoggedInMessage =
    "<strong><font color=red>对不起，您尚未登录,或离开时间太长!<br>"
    "点击 [<a href=Login.asp>登录</a>] 重新登录。</font></strong><br>";
const char* const kLevelTooLowMessage =
    "<strong><font color=red>对不起，您没有权限访问此页！</font></strong><br>"
    "以任何方式攻击、影响本站的正常运转都是一种犯法的行为，都将承担法律责任！";

namespace {

constexpr std::string_view kKeywordList =
    "'杰;杰and杰exec杰insert杰select杰delete杰update杰count杰*杰%杰chr杰mid杰master杰truncate杰char杰declare";
// A string rather than a char because this character takes several bytes; the splitter must step
// over its whole size.
constexpr std::string_view kKeywordSeparator = "杰";

std::string TrimSpaces(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// True when some field's whole value, lower-cased, is a refused keyword.
bool HasRefusedValue(const RequestFields& fields) {
  if (fields.empty()) return false;
  for (const std::string& name : fields.Names()) {
    // The keywords are lower case already, so folding the value is enough: "SELECT" is refused,
    // while "selected" passes because only whole values count.
    std::string value = ToLowerAscii(fields.Item(name).value_or(""));
    for (const std::string& keyword : RequestKeywords()) {
      if (value == keyword) return true;
    }
  }
  return false;
}

// Makes one pass from left to right and does not rescan what a removal joins: taking "--" out of
// "a---b" gives "a-b". `what` must not be empty, or the index would stop advancing.
void RemoveAll(std::string& text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, what.size(), what) == 0) {
      i += what.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  text = std::move(out);
}

// The host part of an "http://" referer, without a port; nullopt for any other form.
std::optional<std::string> RefererHost(std::string_view referer) {
  constexpr std::string_view kScheme = "http://";
  if (referer.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  std::string_view rest = referer.substr(kScheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // user info hides the real host
  // An IPv6 literal keeps its brackets, as the server name does ("[::1]"); its port, if any, follows
  // the closing bracket, since the colons inside the brackets belong to the address.
  size_t host_end = 0;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host_end = close + 1;
  }
  // Outside brackets the last colon starts the port, so "host:8080" gives "host". For "[::1]:80"
  // the search starts at index 5, just past the bracket, and the result is "[::1]".
  size_t colon = host_end != 0 ? authority.find(':', host_end) : authority.rfind(':');
  if (colon != std::string_view::npos) {
    if (host_end != 0 && colon != host_end) return std::nullopt;  // "[::1]x:80"
    std::string_view port = authority.substr(colon + 1);
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    authority = authority.substr(0, colon);
  } else if (host_end != 0 && host_end != authority.size()) {
    return std::nullopt;  // text after the closing bracket that is not a port
  }
  return std::string(authority);
}

}  // namespace

const std::vector<std::string>& RequestKeywords() {
  static const std::vector<std::string> keywords = [] {
    std::vector<std::string> out;
    std::string_view list = kKeywordList;
    for (size_t start = 0;;) {
      size_t end = list.find(kKeywordSeparator, start);
      // For the last piece `end` is npos, so the length reaches past what is left and substr
      // clamps it to the end.
      out.emplace_back(list.substr(start, end - start));
      if (end == std::string_view::npos) break;
      start = end + kKeywordSeparator.size();
    }
    return out;
  }();
  return keywords;
}

int16_t SessionUserLevel(const Session& session) {
  try {
    double d = session.Get("UserCode").ToDouble();
    // Checked before the cast, since converting a double outside the int16_t range is undefined;
    // 6.5 and 40000 both give 0, and so does NaN, which never equals itself.
    if (d != std::floor(d) || d < -32768 || d > 32767) return 0;
    return static_cast<int16_t>(d);
  } catch (const Error&) {
    return 0;
  }
}

bool IsLoggedIn(const Session& session) {
  return !TrimSpaces(session.Get("UserID").TextOrEmpty()).empty() &&
         !TrimSpaces(session.Get("UserName").TextOrEmpty()).empty();
}

bool CheckRequestKeywords() {
  PageContext& page = CurrentPage();
  for (const RequestFields* fields : {&page.request->Form(), &page.request->QueryString()}) {
    if (HasRefusedValue(*fields)) {
      page.response->End();
      return false;
    }
  }
  return true;
}

bool CheckReferer() {
  PageContext& page = CurrentPage();
  std::string referer = TrimSpaces(page.request->ServerVariable("HTTP_REFERER"));
  std::string server_name = TrimSpaces(page.request->ServerVariable("SERVER_NAME"));
  // The referer's host must be this server's name itself, not merely begin with it.
  std::optional<std::string> host = RefererHost(referer);
  if (!host || server_name.empty() || *host != server_name) {
    ShowError(kRefererMessage);
    return false;
  }
  return true;
}

bool CheckUserLevel(int16_t level) {
  PageContext& page = CurrentPage();
  // Login comes first: a session without a level counts as 0 and, for a level above 0, would
  // otherwise get the level message instead of the one with the login link.
  if (!IsLoggedIn(*page.session)) {
    ShowError(kNotLoggedInMessage);
    return false;
  }
  if (SessionUserLevel(*page.session) < level) {
    ShowError(kLevelTooLowMessage);
    return false;
  }
  return true;
}

void ShowError(std::string_view message) {
  PageContext& page = CurrentPage();
  page.response->Redirect("error.asp?msg=" + page.server->URLEncode(message));
}

std::optional<std::string> SafeForm(std::string_view name) {
  std::optional<std::string> value = CurrentPage().request->Form().Item(name);
  if (value) RemoveAll(*value, "--");
  return value;
}

std::string CleanQueryValue(std::string value) {
  // Semicolons go first, because removing one can join two hyphens: "-;-" becomes "--" and then
  // empty, whereas the other order would leave "--".
  RemoveAll(value, ";");
  RemoveAll(value, "--");
  return value;
}

std::optional<std::string> SafeQuery(std::string_view name) {
  std::optional<std::string> value = CurrentPage().request->QueryString().Item(name);
  if (value) *value = CleanQueryValue(std::move(*value));
  return value;
}

}  // namespace velmora
