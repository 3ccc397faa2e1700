#include "server/http/request_dispatcher.h"

#include "server/http/acme_challenge.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/host/request_fields.h"
#include "platform/domain_name.h"
#include "platform/site_address.h"
#include "server/http/closed_site_answer.h"
#include "server/http/error_page.h"
#include "server/http/header_text.h"
#include "server/http/host_routing.h"
#include "server/http/static_file.h"
#include "server/http/member_content_policy.h"
#include "server/sessions/session_values.h"
#include "server/webroot/page_policy.h"

namespace velmora {
namespace {

namespace http = boost::beast::http;

// Copies nothing: the result is valid only as long as the message it points into.
std::string_view View(boost::beast::string_view s) { return std::string_view(s.data(), s.size()); }

// Takes the session cookie out of a Cookie header, so that pages never see the session id among their
// cookies. Returns the header without it; id receives its value.
std::string RemoveSessionCookie(std::string_view header, std::string& id) {
  std::string rest;
  size_t start = 0;
  // The last pair has no semicolon, so start becomes size + 1 and ends the loop. For "a=1;
  // VELMORA_SESSION=x; b=2" the result is "a=1; b=2" and id is "x".
  while (start <= header.size()) {
    size_t semi = header.find(';', start);
    if (semi == std::string_view::npos) semi = header.size();
    std::string_view pair = TrimHeaderSpace(header.substr(start, semi - start));
    start = semi + 1;
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && TrimHeaderSpace(pair.substr(0, eq)) == kSessionCookie) {
      // The first non-empty value wins, also across several Cookie headers, since the caller
      // passes the same id again. Later duplicates are still removed.
      if (id.empty()) id = std::string(TrimHeaderSpace(pair.substr(eq + 1)));
      continue;
    }
    if (!rest.empty()) rest += "; ";
    rest += pair;
  }
  return rest;
}

// The host without its port: "example.org:8080" gives "example.org". A bracketed IPv6 address has
// colons of its own, so it is cut after the bracket: "[::1]:8080" gives "[::1]". Without a Host
// header the local address is used.
std::string HostName(const IncomingRequest& request) {
  std::string host(View(request.message[http::field::host]));
  if (host.empty()) return request.local_addr;
  if (host.front() == '[') {
    size_t close = host.find(']');
    return close == std::string::npos ? host : host.substr(0, close + 1);
  }
  size_t colon = host.find(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

// The session id the request's cookie names, when it has the form of one; "" otherwise.
std::string SessionKey(const IncomingRequest& request) {
  std::string id;
  for (const auto& field : request.message) {
    if (strcasecmp(std::string(View(field.name_string())).c_str(), "Cookie") == 0) {
      // Only the id is wanted here; the shortened header is dropped.
      RemoveSessionCookie(View(field.value()), id);
    }
  }
  return IsSessionId(id) ? id : std::string();
}

// Levels from 6 up count as administrator; a value that does not convert to an integer counts as
// none.
bool IsAdministratorLevel(const Variant& level) {
  try {
    return level.ToInteger() >= 6;
  } catch (const std::exception&) {
    return false;
  }
}

// A request changed the session's account. It logged in with the name in "UserName" (the login
// registry's row is under that name), unless an administrator only chose the member to work on: the
// page start then rewrites "Userid" and "username" but leaves the administrator's access level.
// A session that acts as a member for an operator ("OperatorID", accounts/act_as_member.h) keeps the
// operator's row: the member's own logins stay as they were.
void NoteLoginName(Session& session, const Variant& level_before) {
  if (!session.Get("OperatorID").IsEmptyOrNull()) return;
  const Variant level = session.Get("UserCode");
  if (!session.login_name().empty() && IsAdministratorLevel(level_before) && level == level_before) return;
  std::string name = session.Get("UserName").TextOrEmpty();
  if (!name.empty()) session.set_login_name(std::move(name));
}

// The member whose folder holds the page ("anna" for "/Home/Anna/x.asp" and "/waphome/anna/y.asp"),
// "" for the installation's own pages.
std::string MemberOf(std::string_view web_path) {
  const PagePolicy policy = PagePolicy::ForPage(web_path, {});
  const std::string& folder = policy.member_folder();
  return folder.empty() ? std::string() : folder.substr(folder.rfind('/') + 1);
}

OutgoingAnswer ErrorAnswer(int status) {
  HttpAnswer answer;
  SetErrorPage(answer, status);
  return OutgoingAnswer::InMemory(std::move(answer));
}

OutgoingAnswer Redirect(int status, std::string location) {
  HttpAnswer answer;
  answer.status = status;
  answer.Set("Location", std::move(location));
  answer.Set("Cache-Control", "no-store");
  OutgoingAnswer out = OutgoingAnswer::InMemory(std::move(answer));
  out.kind = RequestKind::kOther;
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a virtual path ("/Home/anna/index.asp") lies inside the folder ("/Home/anna").
bool InsideFolder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && EqualNoCase(path.substr(0, folder.size()), folder) &&
         path[folder.size()] == '/';
}

// How long the bound names are used before the front reads them again from the database.
constexpr auto kSiteNamesAge = std::chrono::seconds(5);

}  // namespace

struct RequestDispatcher::PendingPage {
  std::shared_ptr<IncomingRequest> request;
  WebTarget target;
  std::string query;
  Done done;
  std::string session_key;  // the session id of the cookie when it has the form of one, else ""
  std::string member;       // the member whose page it is, "" for the installation's
  std::string api_route = {};  // the call below /api/v1 when it is the API's page
};

std::optional<OutgoingAnswer> RequestDispatcher::Dispatch(std::shared_ptr<IncomingRequest> request, Done done) {
  const int64_t hsts = parts_.installation.hsts_max_age;
  if (!request->secure || hsts <= 0) return Route(std::move(request), std::move(done));
  // Every answer on HTTPS, the pages' that arrive later included, tells the browser to stay there.
  const std::string value = "max-age=" + std::to_string(hsts);
  Done marked = [done = std::move(done), value](OutgoingAnswer answer) {
    answer.head.Set("Strict-Transport-Security", value);
    done(std::move(answer));
  };
  std::optional<OutgoingAnswer> now = Route(std::move(request), std::move(marked));
  if (now) now->head.Set("Strict-Transport-Security", value);
  return now;
}

std::optional<OutgoingAnswer> RequestDispatcher::HttpsRedirect(const IncomingRequest& request,
                                                               std::string_view target) const {
  if (!https_ || request.secure || !https_->has_certificate) return std::nullopt;
  std::optional<std::string_view> authority;
  if (size_t scheme = target.find("://"); scheme != std::string_view::npos && scheme < target.find('/')) {
    std::string_view rest = target.substr(scheme + 3);
    authority = rest.substr(0, rest.find_first_of("/?#"));
  }
  std::string_view header = authority ? *authority : View(request.message[http::field::host]);
  if (header.empty()) return std::nullopt;
  std::optional<std::string> host = HostOfHeader(header);
  if (!host || !https_->has_certificate(*host)) return std::nullopt;
  // The path and query as sent (origin form), after the authority of an absolute-form target.
  std::string_view rest = target;
  if (authority) {
    size_t slash = target.find('/', target.find("://") + 3);
    rest = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  std::string location = "https://" + *host + (https_->port == 443 ? "" : ":" + std::to_string(https_->port));
  location += rest;
  HttpAnswer answer;
  answer.status = 301;
  answer.Set("Location", std::move(location));
  return OutgoingAnswer::InMemory(std::move(answer));
}

std::optional<OutgoingAnswer> RequestDispatcher::Route(std::shared_ptr<IncomingRequest> request, Done done) {
  const http::verb method = request->message.method();
  const bool api_method = (method == http::verb::put || method == http::verb::patch ||
                           method == http::verb::delete_) &&
                          IsApiPath(View(request->message.target()).substr(0, View(request->message.target()).find('?')));
  if (method != http::verb::get && method != http::verb::head && method != http::verb::post && !api_method) {
    OutgoingAnswer answer = ErrorAnswer(405);
    answer.head.Set("Allow", "GET, HEAD, POST");
    return answer;
  }

  std::string_view target = View(request->message.target());
  // An absolute-form target ("http://host/path") names the path after the authority.
  if (size_t scheme = target.find("://"); scheme != std::string_view::npos && scheme < target.find('/')) {
    size_t slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  size_t question = target.find('?');
  std::string_view raw_path = target.substr(0, question);
  std::string raw_query = question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
  if (raw_path.empty() || raw_path.front() != '/') return ErrorAnswer(400);
  if (auto challenge = AnswerAcmeChallenge(parts_.challenge_folder, raw_path)) {
    challenge->kind = RequestKind::kOther;
    return challenge;
  }
  if (auto secure = HttpsRedirect(*request, View(request->message.target()))) {
    secure->kind = RequestKind::kOther;
    return secure;
  }

  if (std::string failed = parts_.site_names.RefreshIfOlder(kSiteNamesAge); !failed.empty()) {
    parts_.log.Error("the bound domain names could not be read (the names read before stay): " + failed);
  }
  // On a member's domain the site's folder is the root: every path is looked up below it.
  std::string site_folder;
  HostRoute host = RouteHost(*request, parts_.site_names, parts_.installation.host_names);
  switch (host.kind) {
    case HostRoute::Kind::kMalformed:
      return ErrorAnswer(400);
    case HostRoute::Kind::kUnknown:
      return OutgoingAnswer::InMemory(NoSiteAnswer());
    case HostRoute::Kind::kSite:
      if (std::optional<OutgoingAnswer> redirect = SiteRedirect(*host.site, raw_path, raw_query)) return redirect;
      site_folder = "/" + host.site->folder;
      break;
    case HostRoute::Kind::kInstallation:
      if (parts_.service != nullptr) {
        if (std::optional<OutgoingAnswer> answer = parts_.service->Answer(*request, raw_path)) return answer;
      }
      if (IsApiPath(raw_path)) {
        if (std::optional<HttpAnswer> refused = api_front_.Admit(*request)) {
          return OutgoingAnswer::InMemory(std::move(*refused));
        }
        std::optional<WebTarget> api_page = parts_.resolver.Resolve(std::string(kApiPage));
        if (!api_page || api_page->kind != WebTarget::Kind::kFile) {
          return OutgoingAnswer::InMemory(ApiError(404, "this installation has no API page (Admin_api.asp)"));
        }
        auto page = std::make_shared<PendingPage>(PendingPage{request, std::move(*api_page), std::move(raw_query),
                                                              std::move(done), "", ""});
        page->api_route = std::string(raw_path.substr(kApiPrefix.size() - 1));
        PageWorkers::Admission admission = Post(page);
        if (admission == PageWorkers::kQueued) return std::nullopt;
        return Refused(*page, admission);
      }
      break;
  }
  if (parts_.locked_sites != nullptr) {
    if (std::string failed = parts_.locked_sites->RefreshIfOlder(kSiteNamesAge); !failed.empty()) {
      parts_.log.Error("the locked members could not be read (the ones read before stay): " + failed);
    }
    std::optional<std::string> reason = site_folder.empty() ? parts_.locked_sites->ReasonForPath(raw_path)
                                                            : parts_.locked_sites->ReasonForFolder(host.site->folder);
    if (reason) return OutgoingAnswer::InMemory(ClosedSiteAnswer(*reason, parts_.installation.contact));
  }

  std::optional<WebTarget> found =
      parts_.resolver.Resolve(site_folder.empty() ? std::string(raw_path) : site_folder + std::string(raw_path));
  if (!found) return ErrorAnswer(400);
  // What a link inside the folder leads to (a symbolic link, a name that another folder shares) must
  // still lie inside it.
  if (!site_folder.empty() && found->kind == WebTarget::Kind::kFile &&
      (!InsideFolder(found->virtual_path, site_folder) || !InsideSiteFolder(found->file, site_folder))) {
    return ErrorAnswer(404);
  }
  // The API's page answers only under /api/v1/, where the front has checked the scheme and the rate.
  if (found->kind == WebTarget::Kind::kFile && EqualNoCase(found->virtual_path, kApiPage)) return ErrorAnswer(404);
  switch (found->kind) {
    case WebTarget::Kind::kNotFound:
      return ErrorAnswer(404);
    case WebTarget::Kind::kForbidden:
      return ErrorAnswer(403);
    case WebTarget::Kind::kFolderWithoutSlash: {
      // "//Home" or "/\Home" as a Location would name the host "Home": the address keeps one leading "/".
      size_t first = raw_path.find_first_not_of("/\\");
      std::string location = "/" + std::string(first == std::string_view::npos ? "" : raw_path.substr(first)) + "/";
      if (!raw_query.empty()) location += "?" + raw_query;
      HttpAnswer answer;
      answer.status = 301;
      answer.Set("Location", std::move(location));
      OutgoingAnswer out = OutgoingAnswer::InMemory(std::move(answer));
      out.kind = RequestKind::kOther;
      return out;
    }
    case WebTarget::Kind::kFile:
      break;
  }

  if (!IsPageFile(found->file)) {
    if (method == http::verb::post) {
      OutgoingAnswer answer = ErrorAnswer(405);
      answer.head.Set("Allow", "GET, HEAD");
      return answer;
    }
    const auto& fields = request->message;
    StaticRequest wanted;
    wanted.head = method == http::verb::head;
    wanted.if_none_match = View(fields[http::field::if_none_match]);
    wanted.if_modified_since = View(fields[http::field::if_modified_since]);
    wanted.range = View(fields[http::field::range]);
    wanted.if_range = View(fields[http::field::if_range]);
    OutgoingAnswer answer = PrepareStaticFile(found->file, wanted, parts_.mime_types);
    answer.kind = RequestKind::kStatic;
    AddMemberContentHeaders(found->virtual_path, answer.head);
    return answer;
  }

  if (parts_.kept_pages != nullptr && method != http::verb::post) {
    if (std::optional<OutgoingAnswer> kept = KeptPageAnswer(*request, *found, raw_query)) return kept;
  }

  std::string member = MemberOf(found->virtual_path);
  // The installation's pages that wait on nothing but local files run here, on the event loop
  // (members' pages keep to their share of the page threads). Only GET and HEAD: a posted form may
  // write, and a write can wait for another process's lock on the database file, which must never
  // hold up the loop's other connections.
  const bool reads = method == http::verb::get || method == http::verb::head;
  PageExecutor* on_loop = reads && member.empty() && parts_.loop_pages != nullptr
                              ? parts_.loop_pages->OnLoop(found->file)
                              : nullptr;
  auto page = std::make_shared<PendingPage>(PendingPage{request, std::move(*found), std::move(raw_query),
                                                        std::move(done), SessionKey(*request), std::move(member)});
  if (!page->session_key.empty()) {
    // A page seen to only read the session runs beside the session's other such requests.
    const bool shared = (method == http::verb::get || method == http::verb::head) &&
                        reading_pages_.OnlyReads(page->target.file);
    auto start_later = [this, page] {
      PageWorkers::Admission admission = Post(page);
      if (admission == PageWorkers::kQueued) return;
      page->done(Refused(*page, admission));
      EndTurn(page->session_key);
    };
    switch (parts_.turns.Enter(page->session_key, std::move(start_later), shared)) {
      case SessionTurns::kRunNow:
        break;
      case SessionTurns::kWaiting:
        return std::nullopt;
      case SessionTurns::kLineFull:
        return Busy(*request, "too many requests of one session waiting");
    }
  }
  if (on_loop != nullptr) {
    OutgoingAnswer answer = Finished(*page, on_loop);
    EndTurn(page->session_key);
    return answer;
  }
  PageWorkers::Admission admission = Post(page);
  if (admission == PageWorkers::kQueued) return std::nullopt;
  EndTurn(page->session_key);
  return Refused(*page, admission);
}

std::optional<OutgoingAnswer> RequestDispatcher::SiteRedirect(const SiteRoute& site, std::string_view raw_path,
                                                              const std::string& raw_query) const {
  if (site.kind == SiteRoute::Kind::kAlias) {
    // Scheme-relative, so that the visitor stays on the scheme it came with.
    std::string location = "//" + site.primary + std::string(raw_path);
    if (!raw_query.empty()) location += "?" + raw_query;
    return Redirect(301, std::move(location));
  }
  if (EqualNoCase(raw_path, "/wap") || (raw_path.size() >= 5 && EqualNoCase(raw_path.substr(0, 5), "/wap/"))) {
    // The mobile pages are the installation's: they answer at its own address.
    std::string address = SiteAddressOf(parts_.installation.domain);
    if (address.empty() && !parts_.installation.host_names.empty()) address = "//" + parts_.installation.host_names.front();
    if (address.empty()) return ErrorAnswer(404);
    const std::string base = site.mobile_folder.substr(site.mobile_folder.find('/') + 1);
    return Redirect(302, address + "/wap/index.asp?userid=" + std::to_string(site.mobile_member_id) +
                             "&username=" + base);
  }
  return std::nullopt;
}

bool RequestDispatcher::InsideSiteFolder(const std::filesystem::path& file, const std::string& site_folder) const {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(file, ec);
  if (ec) return false;
  const std::filesystem::path folder =
      std::filesystem::canonical(parts_.resolver.web_root() / site_folder.substr(1), ec);
  if (ec) return false;
  auto [end, rest] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
  return end == folder.end() && rest != real.end();
}

std::optional<OutgoingAnswer> RequestDispatcher::KeptPageAnswer(const IncomingRequest& request,
                                                                const WebTarget& target,
                                                                const std::string& raw_query) {
  // A request with a session runs the page: its turn comes after the session's earlier requests, and
  // the page keeps the session alive.
  if (!SessionKey(request).empty()) return std::nullopt;
  std::shared_ptr<const KeptPage> kept = parts_.kept_pages->Find(target.file);
  if (!kept) return std::nullopt;
  // A page answers 400 to fields that its code page cannot decode before it writes anything: those
  // requests go the page's way.
  try {
    const CodePage& code_page = kept->code_page;
    RequestFields::ParseUrlEncoded(raw_query, code_page);
    for (const auto& field : request.message) {
      if (strcasecmp(std::string(View(field.name_string())).c_str(), "Cookie") != 0) continue;
      std::string id;
      RequestFields::ParseCookies(RemoveSessionCookie(View(field.value()), id), code_page);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const auto& fields = request.message;
  StaticRequest wanted;
  wanted.head = fields.method() == http::verb::head;
  wanted.if_none_match = View(fields[http::field::if_none_match]);
  wanted.if_modified_since = View(fields[http::field::if_modified_since]);
  OutgoingAnswer answer = AnswerKeptPage(*kept, wanted, target.virtual_path);
  answer.kind = RequestKind::kPage;  // a page, answered from its kept bytes
  return answer;
}

PageWorkers::Admission RequestDispatcher::Post(const std::shared_ptr<PendingPage>& page) {
  return parts_.workers.TryPost(page->member, [this, page] {
    page->done(Finished(*page, nullptr));
    EndTurn(page->session_key);
  });
}

OutgoingAnswer RequestDispatcher::Finished(PendingPage& page, PageExecutor* runner) {
  OutgoingAnswer answer = RunPage(*page.request, page.target, std::move(page.query), page.api_route, runner);
  answer.kind = RequestKind::kPage;  // every answer of a page that ran, its failures too
  // A page of the panel may have bound a name (its change mark): the names are read again before
  // its answer leaves, on the page thread, so that the next request and the certificate orders
  // find them (a reading under way would make that request keep the names before). The panel's
  // pages run script, so never on the loop: there the names were looked at just before the page.
  if (runner != nullptr) return answer;
  // The lock steps set the same mark: the next request's look at the locked members asks for it too.
  parts_.site_names.CheckChangeMarkNext();
  if (parts_.locked_sites != nullptr) parts_.locked_sites->CheckChangeMarkNext();
  if (std::string failed = parts_.site_names.RefreshIfOlder(kSiteNamesAge); !failed.empty()) {
    parts_.log.Error("the bound domain names could not be read (the names read before stay): " + failed);
  }
  return answer;
}

void RequestDispatcher::EndTurn(const std::string& session_key) {
  if (session_key.empty()) return;
  // next only posts the waiting page. If the queue is full it answers 503 and calls EndTurn again,
  // so the line keeps moving.
  if (std::function<void()> next = parts_.turns.Finish(session_key)) next();
}

OutgoingAnswer RequestDispatcher::Refused(const PendingPage& page, PageWorkers::Admission admission) {
  if (admission == PageWorkers::kMemberQueueFull) {
    return Busy(*page.request, "the page queue of member " + page.member + " is full (" +
                                   std::to_string(parts_.workers.QueueOf(page.member)) + " waiting)");
  }
  return Busy(*page.request, "page queue full (" + std::to_string(limits_.page_queue) + " waiting)");
}

OutgoingAnswer RequestDispatcher::Busy(const IncomingRequest& request, const std::string& why) {
  parts_.log.Error(why + ": answered 503 to " + std::string(View(request.message.target())));
  OutgoingAnswer busy = ErrorAnswer(503);
  busy.head.Set("Retry-After", std::to_string(limits_.retry_after_seconds));
  return busy;
}

OutgoingAnswer RequestDispatcher::RunPage(const IncomingRequest& request, const WebTarget& target,
                                          std::string raw_query, const std::string& api_route,
                                          PageExecutor* runner) {
  PageExecutor& pages = runner != nullptr ? *runner : parts_.runner;
  try {
    RawRequest raw;
    raw.method = std::string(View(request.message.method_string()));
    raw.path = target.virtual_path;
    raw.query = std::move(raw_query);
    raw.body = request.message.body();
    std::string session_id;
    for (const auto& field : request.message) {
      std::string name(View(field.name_string()));
      if (strcasecmp(name.c_str(), "Cookie") == 0) {
        std::string rest = RemoveSessionCookie(View(field.value()), session_id);
        if (!rest.empty()) raw.headers.emplace_back(std::move(name), std::move(rest));
      } else {
        raw.headers.emplace_back(std::move(name), std::string(View(field.value())));
      }
    }
    raw.remote_addr = request.remote_addr;
    raw.server_name = HostName(request);
    raw.server_port = std::to_string(request.local_port);
    raw.https = request.secure;
    if (!api_route.empty()) {
      // The API's page: its route from the front alone, no cookies, a session never kept.
      std::erase_if(raw.headers, [](const auto& h) {
        return strcasecmp(h.first.c_str(), "X-Api-Route") == 0 || strcasecmp(h.first.c_str(), "Cookie") == 0;
      });
      raw.headers.emplace_back("X-Api-Route", api_route);
      HttpAnswer answer;
      pages.Run(raw, target.file, parts_.sessions.Create(), answer);
      const bool backup_body = answer.backup_body;
      OutgoingAnswer out = OutgoingAnswer::InMemory(std::move(answer));
      if (backup_body) {
        if (parts_.streams == nullptr) throw std::runtime_error("this server streams no backups");
        out.stream = parts_.streams->StartBackup();
      }
      return out;
    }

    SessionStore& sessions = parts_.sessions;
    // The sessions live in the database that conn.asp names: when it cannot be opened, the page
    // still runs (and answers its own "OpenDB():" message) with a session of its own that is not
    // kept, instead of the request failing before the page.
    std::shared_ptr<Session> session;
    bool unreadable = false;
    try {
      session = sessions.Find(session_id);
    } catch (const Error& e) {
      parts_.log.Error(std::string(View(request.message.method_string())) + " " + target.virtual_path +
                       ": the session cannot be read, the page runs without it: " + e.description());
      if (parts_.metrics != nullptr) parts_.metrics->CountDatabaseError();
      unreadable = true;
    }
    const bool fresh = session == nullptr;
    if (fresh) session = sessions.Create();
    const std::string account_before = session->Get("UserID").TextOrEmpty();
    const Variant level_before = session->Get("UserCode");
    // What the page found, to learn whether it only reads the session (see reading_pages.h).
    std::string values_before, token_before, login_before;
    if (!fresh) {
      values_before = WriteSessionValues(session->Contents());
      token_before = session->KnownRequestToken();
      login_before = session->login_name();
    }

    HttpAnswer answer;
    pages.Run(raw, target.file, session, answer);
    if (!fresh && !unreadable) {
      // A request token made where there was none counts as no change: every session the server
      // keeps gets its token below, so this only happens to a session stored before it did.
      reading_pages_.Record(target.file, session->abandoned() || session->login_name() != login_before ||
                                             (!token_before.empty() && session->KnownRequestToken() != token_before) ||
                                             WriteSessionValues(session->Contents()) != values_before);
    }
    if (unreadable) {
      // Nothing is written to a store that cannot be read; a page that changed the session (a
      // login) would answer a success that does not hold, so it fails instead.
      if (session->abandoned() || !session->Contents().empty()) {
        parts_.log.Error(target.virtual_path + ": the session it changed cannot be kept");
        return ErrorAnswer(500);
      }
      return OutgoingAnswer::InMemory(std::move(answer));
    }

    // Strict: a request that members' sandboxed content starts (an opaque origin) never carries it.
    // Secure on HTTPS: a browser then never sends the session over plain HTTP.
    const std::string cookie_tail =
        std::string("; Path=/; HttpOnly; SameSite=Strict") + (request.secure ? "; Secure" : "");
    const bool account_changed = !session->abandoned() && session->Get("UserID").TextOrEmpty() != account_before;
    if (account_changed) NoteLoginName(*session, level_before);
    if (session->abandoned()) {
      if (!fresh) {
        sessions.End(session->id());
        answer.Add("Set-Cookie", std::string(kSessionCookie) + "=; Max-Age=0" + cookie_tail);
      }
    } else if (fresh) {
      if (!session->Contents().empty()) {
        // The request token is made with the session, not by the first page that shows a form: a
        // page that only reads then never writes it (pages that only read may run side by side,
        // reading_pages.h).
        session->RequestToken();
        sessions.Add(session);
        answer.Add("Set-Cookie", std::string(kSessionCookie) + "=" + session->id() + cookie_tail);
      }
    } else if (account_changed) {
      // A login changed the account of a session that already had an id: the session moves to a new id,
      // so that an id someone else learnt or planted before the login is worth nothing after it.
      std::shared_ptr<Session> moved = sessions.Create();
      for (auto& [key, value] : session->Contents()) moved->Set(key, std::move(value));
      moved->set_login_name(session->login_name());
      moved->RequestToken();
      sessions.Forget(session->id());
      sessions.Add(moved);
      answer.Add("Set-Cookie", std::string(kSessionCookie) + "=" + moved->id() + cookie_tail);
    } else {
      session->RequestToken();
      sessions.Keep(session);
    }
    const bool backup_body = answer.backup_body;
    OutgoingAnswer out = OutgoingAnswer::InMemory(std::move(answer));
    if (!session->abandoned()) out.user = session->Get("UserName").TextOrEmpty();
    if (backup_body) {
      if (parts_.streams == nullptr) throw std::runtime_error("this server streams no backups");
      out.stream = parts_.streams->StartBackup();
    }
    return out;
  } catch (const std::exception& e) {
    parts_.log.Error(std::string(View(request.message.method_string())) + " " +
                     std::string(View(request.message.target())) + ": " + e.what());
  } catch (...) {
    parts_.log.Error(std::string(View(request.message.method_string())) + " " +
                     std::string(View(request.message.target())) + ": an unknown exception");
  }
  return ErrorAnswer(500);
}

}  // namespace velmora
