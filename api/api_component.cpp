/*
 * Answers one HTTP API call, mostly by running the control panel's own components in the caller's
 * name and turning their outcome into JSON. Answer matches the route, has Authenticate put the
 * caller into the session, looks for an answer kept under the Idempotency-Key, hands the call to
 * Run, then writes the audit row and keeps the new answer. Run reads the caller back from the
 * session, so it must come after Authenticate. For a panel component it fills a PanelRequest as
 * the panel's form would and maps a refusal to 403 or 422.
 */
#include "api/api_component.h"

#include <sodium.h>
#include <unistd.h>

#include <filesystem>

#include "accounts/account_access.h"
#include "accounts/account_creation.h"
#include "accounts/account_list.h"
#include "accounts/account_messages.h"
#include "accounts/admin_bankadd.h"
#include "accounts/admin_userco.h"
#include "accounts/admin_userinfo1.h"
#include "accounts/admin_userinfo4.h"
#include "accounts/audit_log.h"
#include "accounts/audit_view.h"
#include "accounts/contact_details.h"
#include "accounts/language_editions.h"
#include "accounts/member_archive.h"
#include "accounts/password_change.h"
#include "accounts/site_domains.h"
#include "api/api_key_store.h"
#include "api/panel_call.h"
#include "backup/backup_folder.h"
#include "backup/backup_lease.h"
#include "daily/daily_run.h"
#include "framework/page_context.h"
#include "framework/request_guards.h"
#include "generator/create_web_site.h"
#include "platform/database/recordset.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/money.h"
#include "tools/site_owner.h"
#include "tools/site_content.h"
#include "tools/site_settings.h"

namespace velmora {
namespace {

using nlohmann::json;

constexpr const char* kAuditApiCall = "api_call";

// The body repeats the status: Fail(404, "x") gives {"error":"x","status":404}.
Api::Result Fail(int status, std::string message) {
  return {status, json{{"error", std::move(message)}, {"status", status}}};
}

// A refusal of the panel: 403 when the caller may not act, 422 for a value the panel refused.
Api::Result Refused(const std::string& message) {
  // A refusal arrives as plain text, so the status is chosen by comparing the whole message. An
  // access message that is not in this list would be answered with 422.
  const bool access = message == kNoAccessMessage || message == kAdministratorOnlyMessage ||
                      message == kLevelTooLowMessage;
  return Fail(access ? 403 : 422, message);
}

json ValueOf(const Variant& v) {
  switch (v.type()) {
    case VarType::kEmpty:
    case VarType::kNull:
      return nullptr;
    case VarType::kBoolean:
      return v.ToText() == "True";
    case VarType::kInteger:
    case VarType::kLong:
      return v.ToLong();
    case VarType::kCurrency:
      // Money goes out as text, which keeps its decimals exactly; a JSON number may be read as
      // floating point.
      return v.ToText();
    default:
      return v.TextOrEmpty();
  }
}

// Every row of the recordset from where it stands, its columns by their names in lower case.
json RowsOf(Recordset& rs, size_t limit = SIZE_MAX) {
  json rows = json::array();
  // Reading starts at the current row and leaves the recordset after the last row taken. A closed
  // recordset gives an empty array.
  while (rs.IsOpen() && !rs.Eof() && rows.size() < limit) {
    json row = json::object();
    for (size_t i = 0; i < rs.FieldCount(); ++i) {
      std::string name = rs.FieldName(i);
      // The cast to unsigned char matters: std::tolower is undefined for a negative char, as the
      // bytes of a non-ASCII name can be.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Columns whose names differ only in case share one key here, and the last one's value
      // stays.
      row[name] = ValueOf(rs.Field(i));
    }
    rows.push_back(std::move(row));
    rs.MoveNext();
  }
  return rows;
}

// Lets a client send numbers where the forms expect text: 12.5 becomes "12.5" and true becomes
// "true". Absent and null both give "", so a caller that must tell them from an empty text asks
// Has.
std::string Text(const json& in, const char* name) {
  if (!in.is_object() || !in.contains(name) || in[name].is_null()) return "";
  if (in[name].is_string()) return in[name].get<std::string>();
  return in[name].dump();
}

bool Has(const json& in, const char* name) { return in.is_object() && in.contains(name) && !in[name].is_null(); }

// The record keys and body hashes are made by ApiKeyHash, so a change to that function also makes
// the answers already kept in once_key impossible to match.
std::string Sha256Hex(std::string_view text) { return ApiKeyHash(text); }

// Takes plain positive decimal digits: "7" and "007" give 7, while "", "0", "+7", "7a" and
// "2147483648" give nullopt.
std::optional<int32_t> IdOf(const std::string& text) {
  // Ten digits are enough for INT32_MAX, and the limit keeps n at 9999999999 or less, so the
  // int64_t cannot overflow before the range check at the end.
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n <= 0 || n > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(n);
}

// "2027-01-31" as its three parts, the way the term forms send them.
bool SplitDate(const std::string& date, std::string* y, std::string* m, std::string* d) {
  // Parse judges whether the text is a date; the length and the two dashes fix the layout, so that
  // the parts can be cut at fixed offsets. "2027-1-31" has nine characters and is refused whatever
  // Parse makes of it. The three outputs are written only on success.
  std::optional<DateTime> parsed = DateTime::Parse(date);
  if (!parsed || date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  *y = date.substr(0, 4);
  *m = date.substr(5, 2);
  *d = date.substr(8, 2);
  return true;
}

// The booking form takes its kinds as these Chinese words. Any other text, "Deposit" with a
// capital included, gives nullptr, which the caller must check before use.
const char* BookingKind(const std::string& kind) {
  if (kind == "deposit") return "入账";
  if (kind == "refund") return "退款";
  if (kind == "deduction") return "扣款";
  return nullptr;
}

// Makes a missing value 0, so an unset session entry reads as no account, and min(id) over no rows
// as id 0.
int32_t IntOf(const Variant& v) { return v.IsEmptyOrNull() ? 0 : v.ToLong(); }

// A yes/no option of a body: true, 1 or "1" is yes; absent is `otherwise`.
bool Option(const json& in, const char* name, bool otherwise) {
  // An explicit null counts as absent here, because Has treats it so.
  if (!Has(in, name)) return otherwise;
  const json& v = in[name];
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<int64_t>() == 1;
  // A value that is present but not recognised means no, even where `otherwise` is true: 2, "true"
  // and "yes" all give false.
  return v.is_string() && v.get<std::string>() == "1";
}

// "YYYY-MM-DD HH:MM:SS" of a file time, as UTC.
std::string FileTimeText(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

// Turns the listing into JSON rows in the order given, with the file time written as UTC text.
json BackupRows(const std::vector<BackupFile>& files) {
  json rows = json::array();
  for (const BackupFile& f : files) {
    rows.push_back({{"name", f.name}, {"size", f.size}, {"time", FileTimeText(f.time)}, {"kind", f.kind}});
  }
  return rows;
}

// The archive of the folder's listing named `name` (so that no other path is ever read).
std::optional<BackupFile> ListedArchive(const std::vector<BackupFile>& files, const std::string& name) {
  for (const BackupFile& f : files) {
    if (f.name == name) return f;
  }
  return std::nullopt;
}

// Answers with the archive `name` of the backup folder as a download, never kept by a cache.
void SendArchive(Response& response, const std::filesystem::path& folder, const std::string& name) {
  response.SetContentType("application/gzip");
  // The name goes into the header and the path as it stands, so callers pass one that
  // ListedArchive has found in the folder.
  response.AddHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
  response.SetCacheControl("no-store");
  response.SendFile((folder / name).string(), false);
}

}  // namespace

// Answer can be invoked by name like the panel components' methods. What it produces goes into the
// response, so the method returns an empty Variant.
Api::Api() : ComponentBase("Api") {
  AddMethod("Answer", [this](Args&) {
    Answer();
    return Variant();
  });
}

// An empty optional means success, with the session filled; a value is the refusal to send. Both
// branches set the same four entries, UserID, UserName, UserCode and AuditVia, and Run relies on
// them for the caller's identity and level.
std::optional<Api::Result> Api::Authenticate() {
  Session& session = context_->session();
  const Request& request = context_->request();
  // With ApiLocal set to 1 in the session the call needs no Authorization header: it acts as the
  // account with the lowest id among those of level 6 or more.
  if (IntOf(session.Get("ApiLocal")) == 1) {
    // The command line: the installation's first administrator account.
    PanelAnswer admin = RunInPage(*context_, {}, [](PageContext& page) {
      return page.connection->Scalar("select min(id) from member where m_level>=6");
    });
    const int32_t id = IntOf(admin.result);
    // Without a matching member min(id) is null, which IntOf turns into 0.
    if (id == 0) return Fail(500, "the installation has no administrator account");
    PanelAnswer name = RunInPage(*context_, {}, [id](PageContext& page) {
      return page.connection->Scalar("select m_name from member where id=?", {Variant(id)});
    });
    session.Set("UserID", Variant(id));
    session.Set("UserName", name.result);
    // Level 6 is what Run's administrator checks ask for; it is set as a constant, not read from
    // the account's m_level.
    session.Set("UserCode", Variant(int16_t{6}));
    session.Set("AuditVia", Variant("command line"));
    return std::nullopt;
  }
  std::string header = request.ServerVariable("HTTP_AUTHORIZATION");
  // rfind with position 0 tests the beginning of the header only. "Bearer " has seven characters,
  // hence the substr(7) that cuts out the key.
  if (header.rfind("Bearer ", 0) != 0) return Fail(401, "an API key is needed: Authorization: Bearer <key>");
  const std::string secret = header.substr(7);
  std::string why;
  std::optional<ApiKeyOwner> owner;
  RunInPage(*context_, {}, [&](PageContext& page) {
    // The remote address goes along with the key, and the text left in `why` becomes the 401
    // message when no owner is found.
    owner = FindApiKey(*page.connection, secret, request.ServerVariable("REMOTE_ADDR"), &why);
    return Variant();
  });
  if (!owner) return Fail(401, why);
  key_id_ = owner->key_id;
  session.Set("UserID", Variant(owner->account));
  session.Set("UserName", Variant(owner->account_name));
  session.Set("UserCode", Variant(owner->level));
  session.Set("AuditVia", Variant("api key " + owner->key_name));
  return std::nullopt;
}

// The order of the steps decides what a client sees: an unknown path gives 404 before any key is
// asked for, a missing key gives 401 before the body is parsed, and a bad body gives 400 before an
// Idempotency-Key is looked up.
void Api::Answer() {
  Response& response = context_->response();
  const Request& request = context_->request();
  const std::string method = request.ServerVariable("REQUEST_METHOD");
  const std::string path = request.ServerVariable("HTTP_X_API_ROUTE");
  const std::string body = request.Form().RawText();
  // Sends a result as the whole answer and ends the response, so it is the last thing done on each
  // path that uses it.
  auto write = [&](const Result& result) {
    response.SetStatus(result.status);
    response.SetContentType("application/json; charset=utf-8");
    response.SetCharSet("utf-8");
    response.SetCacheControl("no-store");
    response.Write(result.body.dump() + "\n");
    response.End();
  };
  // Comes before the route match and Authenticate, so the API's description can be read without a
  // key.
  if (method == "GET" && path == "/openapi.json") {
    response.SetContentType("application/json; charset=utf-8");
    response.SetCharSet("utf-8");
    response.Write(OpenApiDocument());
    response.End();
    return;
  }
  std::vector<std::string> params;
  bool path_known = false;
  const ApiRoute* route = MatchRoute(method, path, &params, &path_known);
  if (route == nullptr) {
    // path_known tells a path that exists for another method (405) from one that does not exist at
    // all (404).
    write(path_known ? Fail(405, "this call does not take " + method) : Fail(404, "no such call: " + path));
    return;
  }
  if (std::optional<Result> refused = Authenticate()) {
    write(*refused);
    return;
  }
  json in = json::object();
  if (!body.empty()) {
    in = json::parse(body, nullptr, false);
    // With exceptions switched off, parse returns a discarded value for bad text. Arrays and bare
    // values are refused too, so Run can count on an object; an empty body stays the empty object
    // set above.
    if (in.is_discarded() || !in.is_object()) {
      write(Fail(400, "the body is no JSON object"));
      return;
    }
  }
  Session& session = context_->session();
  const int32_t owner = IntOf(session.Get("UserID"));
  // The Idempotency-Key's record: the owner, the key and the body, hashed to the width of once_key.
  const std::string idempotency = request.ServerVariable("HTTP_IDEMPOTENCY_KEY");
  // Stays empty when the call changes nothing or carries no Idempotency-Key; further down an empty
  // value means that no answer is kept.
  std::string record_key;
  // Hashes the raw text and not the parsed JSON, so the same values with other spacing or key
  // order count as another body.
  const std::string body_hash = Sha256Hex(body);
  if (route->changes_state && !idempotency.empty()) {
    if (idempotency.size() > 200) {
      write(Fail(400, "the Idempotency-Key is longer than 200 characters"));
      return;
    }
    // The owner's id is part of the hash, so two accounts may use the same key: "api:7:a1" and
    // "api:9:a1" give different records.
    record_key = Sha256Hex("api:" + std::to_string(owner) + ":" + idempotency);
    std::optional<std::string> kept;
    RunInPage(*context_, {}, [&](PageContext& page) {
      // Looks for the row without a time limit, unlike FindUsedKey: a kept answer is found for as
      // long as its row stands.
      Variant v = page.connection->Scalar(
          "select ok_result from once_key where ok_key=? and ok_account=?", {Variant(record_key), Variant(owner)});
      if (!v.IsEmptyOrNull()) kept = v.TextOrEmpty();
      return Variant();
    });
    if (kept) {
      json first = json::parse(*kept, nullptr, false);
      // The discarded test must come first, since value() works only on an object. Text that
      // cannot be parsed is treated like a different body.
      if (first.is_discarded() || first.value("body_hash", "") != body_hash) {
        write(Fail(422, "the Idempotency-Key was used with another body"));
      } else {
        // The first answer is repeated with its own status and body and Run is not reached, so
        // nothing is booked again. The replay returns before the audit step and leaves no api_call
        // row.
        Result again{first.value("status", 200), first["body"]};
        response.AddHeader("Idempotent-Replayed", "true");
        write(again);
      }
      return;
    }
    // The booking components keep the key with the booking itself (a key of their form).
    session.Set("ApiOnceKey", Variant(Sha256Hex("form:" + record_key)));
  }

  Result result;
  try {
    result = Run(*route, params, in);
  } catch (const Error& e) {
    // These two numbers stand for values that cannot be used, such as a negative price in
    // ChargeTerm, and become 422. Any other error leaves Answer at once, so neither the audit row
    // nor the kept answer is written for it.
    if (e.number() == err::kTypeMismatch || e.number() == err::kInvalidProcedureCall) {
      result = Fail(422, e.description());
    } else {
      throw;
    }
  }
  // What was done and how it ended, in the audit log; the idempotent answer kept.
  RunInPage(*context_, {}, [&](PageContext& page) {
    // The audit row and the kept answer commit together. This happens after Run has finished, so a
    // call that Run refused is audited too, while calls turned away before Run are not.
    Transaction tx(*page.connection);
    // The entry is booked on account 0, because it describes the call; the method and path in
    // `before` show what was addressed.
    AuditEntry entry = PageAudit(page, kAuditApiCall, 0);
    entry.before = method + " /api/v1" + path;
    entry.after = std::to_string(result.status);
    RecordAudit(*page.connection, entry);
    // An answer of 500 or above is not kept, so the client may try again under the same key. A 4xx
    // answer is kept and comes back unchanged for the same key and body.
    if (!record_key.empty() && result.status < 500) {
      json kept = {{"body_hash", body_hash}, {"status", result.status}, {"body", result.body}};
      // Another request with the same key may have stored its answer since the lookup. Deleting
      // first leaves one row for the key, holding the later answer.
      page.connection->Execute("delete from once_key where ok_key=?", {Variant(record_key)});
      page.connection->Execute(
          "insert into once_key (ok_key, ok_account, ok_result, ok_time) values (?, ?, ?, getdate())",
          {Variant(record_key), Variant(owner), Variant(kept.dump())});
    }
    tx.Commit();
    return Variant();
  });
  // The download calls return 200 with a null body and put the archive into the response
  // themselves; writing the JSON here would mix "null" into the download.
  if (result.status == 200 && (response.StreamsBackup() || !response.BodyFile().empty())) {
    response.End();  // the host sends the archive as the body
    return;
  }
  write(result);
}

// Each case follows the same pattern: check the level, fill the form, run the component, then turn
// a refusal into 403 or 422 and a problem text into 422 or 404. Values leave the lambdas through
// captured variables, since what matters is often more than the one Variant they return.
Api::Result Api::Run(const ApiRoute& route, const std::vector<std::string>& params, const json& in) {
  Session& session = context_->session();
  const Caller caller = CallerOf(session);
  // Empty unless an Idempotency-Key came with a call that changes something. The term renewal and
  // the booking pass it on as their form's once_key.
  const std::string once = session.Get("ApiOnceKey").TextOrEmpty();
  std::optional<int32_t> id;
  // The first path parameter is a number except for these two calls, where it is a name. A new
  // call with a name in first place must be added here, or it is answered with 404; a call without
  // path parameters must not read *id.
  if (!params.empty() && route.call != ApiCall::kRestore && route.call != ApiCall::kDownloadArchive) {
    id = IdOf(params[0]);
    if (!id) return Fail(404, "no such account: " + params[0]);
  }
  // The panel pages' own level checks (requireLevel of the page that offers the form).
  auto level = [&](int needed) -> std::optional<Result> {
    // An empty optional means go on. Both messages used below count as access refusals in Refused,
    // so a level that is too low gives 403.
    if (caller.level >= needed) return std::nullopt;
    return Refused(needed >= 6 ? kAdministratorOnlyMessage : kNoAccessMessage);
  };
  // The account's row when the caller may act on it.
  auto account = [&](int32_t target) -> std::optional<json> {
    // Stays empty both when the caller may not act on the account and when there is no row.
    // Callers that check before a change answer 403 for either case, so the two are not told
    // apart.
    std::optional<json> row;
    RunInPage(*context_, {}, [&](PageContext& page) {
      if (!MayActOn(*page.connection, caller, target)) return Variant();
      auto rs = page.connection->Query(
          "select id, m_name, m_level, m_expire, m_lock, m_money, m_webprice, m_AgentName, agent_name, m_email, "
          "m_phone, m_autorenew, m_regdate from v_member_agent where id=?",
          {Variant(target)});
      json rows = RowsOf(*rs, 1);
      if (!rows.empty()) row = rows[0];
      return Variant();
    });
    return row;
  };
  // The account as it is after a change; 404 when it has no row.
  auto shown = [&](int32_t target) -> Result {
    std::optional<json> row = account(target);
    if (!row) return Fail(404, "no such account: " + std::to_string(target));
    return {200, *row};
  };
  // The success result is built before this is called, even for a refused call; the refusal takes
  // precedence and the half-filled result is dropped.
  auto refusal_or = [&](const PanelAnswer& a, Result ok) -> Result {
    if (!a.refusal.empty()) return Refused(a.refusal);
    return ok;
  };

  // The member's sites and bound names with each name's certificate state, as the domain page shows them.
  auto domains_of = [&](int32_t member) -> Result {
    json out = {{"id", member}};
    // Sites and Names are both asked of the same component within one page run, and `out` is
    // filled by reference for use after it.
    PanelAnswer a = RunPanel(*context_, std::make_shared<SiteDomains>(), {}, [&](Component& c) {
      Args args{Variant(member)};
      Variant sites = c.Invoke("Sites", args);
      auto* site_rows = sites.IsObject() ? dynamic_cast<Recordset*>(sites.ToObject().get()) : nullptr;
      if (site_rows == nullptr) return Variant();  // refused: the error page's message is the answer
      out["sites"] = RowsOf(*site_rows);
      Variant names = c.Invoke("Names", args);
      auto* name_rows = names.IsObject() ? dynamic_cast<Recordset*>(names.ToObject().get()) : nullptr;
      json domains = name_rows != nullptr ? RowsOf(*name_rows) : json::array();
      for (json& row : domains) {
        // The certificate state is asked name by name, so the cost grows with the number of bound
        // names.
        Args name{Variant(row["d_name"].get<std::string>())};
        row["certificate"] = c.Invoke("CertificateState", name).TextOrEmpty();
      }
      out["domains"] = std::move(domains);
      return Variant();
    });
    return refusal_or(a, {200, out});
  };

  switch (route.call) {
    case ApiCall::kListAccounts: {
      if (auto r = level(2)) return *r;
      // The kind may stand in the body or in the query. Any value other than "agent" lists members
      // and is no error.
      const bool agents = Text(in, "kind") == "agent" || context_->request().QueryString().Item("kind") == "agent";
      const Request& q = context_->request();
      json out;
      auto list = std::make_shared<AccountList>();
      PanelAnswer a = RunPanel(*context_, list, {}, [&](Component& c) {
        // The list is made whole (members take the filter "type" too): growing it by one more
        // Variant makes GCC 12 warn falsely of an uninitialised one.
        const std::string search = q.QueryString().Item("search").value_or("");
        const std::string page = q.QueryString().Item("page").value_or("1");
        Args args = agents ? Args{Variant(search), Variant(page)}
                           : Args{Variant(search), Variant(page), Variant(q.QueryString().Item("type").value_or(""))};
        Variant rs = c.Invoke(agents ? "Agents" : "Members", args);
        auto* records = rs.IsObject() ? dynamic_cast<Recordset*>(rs.ToObject().get()) : nullptr;
        // At most 20 rows are taken from the recordset, whatever it holds; total, page and pages
        // tell the client where this part lies in the whole list.
        out["accounts"] = records != nullptr ? RowsOf(*records, 20) : json::array();
        out["total"] = IntOf(c.GetProperty("Total"));
        out["page"] = IntOf(c.GetProperty("PageNumber"));
        out["pages"] = IntOf(c.GetProperty("PageCount"));
        return Variant();
      });
      return refusal_or(a, {200, out});
    }
    case ApiCall::kReadAccount: {
      std::optional<json> row = account(*id);
      if (!row) return Refused(kNoAccessMessage);
      return {200, *row};
    }
    case ApiCall::kCreateAccount: {
      if (auto r = level(2)) return *r;
      const bool agent = Text(in, "kind") == "agent";
      PanelRequest form;
      form.post = true;
      // The body uses the form's own field names. An absent one is sent as empty text, which
      // leaves the judgement to AccountCreation.
      for (const char* field : {"name", "password", "agent", "templet", "shuju", "term", "price", "email", "phone"}) {
        form.form.emplace_back(field, Text(in, field));
      }
      // The form wants the password twice; the body carries it once and it fills both fields.
      form.form.emplace_back("password2", Text(in, "password"));
      auto make = std::make_shared<AccountCreation>();
      json out;
      PanelAnswer a = RunPanel(*context_, make, form, [&](Component& c) {
        Args none;
        Variant problem = c.Invoke(agent ? "CreateAgent" : "CreateMember", none);
        // An empty text means the account was created, and only then are CreatedId and CreatedName
        // read. A problem is parked in `out` until the page run is over, because a refusal is
        // looked at first.
        if (problem.TextOrEmpty().empty()) {
          out = {{"id", IntOf(c.GetProperty("CreatedId"))}, {"name", c.GetProperty("CreatedName").TextOrEmpty()}};
        } else {
          out = {{"error", problem.TextOrEmpty()}};
        }
        return Variant();
      });
      if (!a.refusal.empty()) return Refused(a.refusal);
      if (out.contains("error")) return Fail(422, out["error"].get<std::string>());
      return {201, out};
    }
    case ApiCall::kChangeContact: {
      std::optional<json> before = account(*id);
      if (!before) return Refused(kNoAccessMessage);
      PanelRequest form;
      form.post = true;
      // The form always carries both fields, so one that the body leaves out is filled with the
      // stored value and not blanked. {"phone":"123"} sends the new phone with the present email.
      form.form = {{"email", Has(in, "email") ? Text(in, "email") : (*before)["m_email"].get<std::string>()},
                   {"phone", Has(in, "phone") ? Text(in, "phone") : (*before)["m_phone"].get<std::string>()}};
      PanelAnswer a = RunPanel(*context_, std::make_shared<ContactDetails>(), form, [&](Component& c) {
        Args args{Variant(*id)};
        return c.Invoke("Save", args);
      });
      if (!a.refusal.empty()) return Refused(a.refusal);
      if (!a.result.TextOrEmpty().empty()) return Fail(422, a.result.TextOrEmpty());
      return shown(*id);
    }
    case ApiCall::kSetPassword: {
      if (auto r = level(2)) return *r;
      PanelRequest form;
      form.post = true;
      // Both password fields get the same text, as the form expects a repetition.
      form.form = {{"password", Text(in, "password")}, {"password2", Text(in, "password")}};
      PanelAnswer a = RunPanel(*context_, std::make_shared<PasswordChange>(), form, [&](Component& c) {
        Args args{Variant(*id)};
        return c.Invoke("SetFor", args);
      });
      if (!a.refusal.empty()) return Refused(a.refusal);
      if (!a.result.TextOrEmpty().empty()) return Fail(422, a.result.TextOrEmpty());
      // The answer confirms the change without repeating the password.
      return {200, json{{"id", *id}, {"password", "set"}}};
    }
    case ApiCall::kRenewTerm:
    case ApiCall::kSetTerm: {
      // Setting the term needs level 6, renewing it level 2. The two calls share the date handling
      // and then go to different components.
      if (auto r = level(route.call == ApiCall::kSetTerm ? 6 : 2)) return *r;
      std::optional<json> before = account(*id);
      if (!before) return Refused(kNoAccessMessage);
      std::string y, m, d;
      if (!SplitDate(Text(in, "until"), &y, &m, &d)) return Fail(422, "until must be a date, YYYY-MM-DD");
      PanelRequest form;
      form.post = true;
      form.query = {{"action", "save"}, {"id", std::to_string(*id)}};
      form.form = {{"year", y}, {"month", m}, {"day", d}};
      std::shared_ptr<Component> component;
      if (route.call == ApiCall::kRenewTerm) {
        // The first ten characters are the date without its time: "2027-01-31 00:00:00" gives
        // "2027-01-31". The renewal form carries this old end beside the new one.
        const std::string old_end = (*before)["m_expire"].get<std::string>().substr(0, 10);
        // Without a price in the body the account's stored yearly price is used. It normally
        // arrives as text, since ValueOf writes money so; dump covers a value that came as a
        // number.
        const std::string price =
            Has(in, "price") ? Text(in, "price") : (*before)["m_webprice"].is_string()
                                                      ? (*before)["m_webprice"].get<std::string>()
                                                      : (*before)["m_webprice"].dump();
        form.form.emplace_back("oldexpire", old_end);
        form.form.emplace_back("txtWebPrice", price);
        // Lets the component that charges recognise a repeated request by its own form key,
        // independently of the answer that Answer keeps.
        if (!once.empty()) form.form.emplace_back("once_key", once.substr(0, 64));
        component = std::make_shared<admin_userinfo1>();
      } else {
        // This call sends the date alone: no old end, no price and no once_key go with it.
        component = std::make_shared<Admin_userinfo4>();
      }
      PanelAnswer a = RunPanel(*context_, component, form, [&](Component& c) {
        // For Admin_userinfo4 nothing is invoked here; the form and action=save in the query are
        // all it is given.
        if (route.call == ApiCall::kRenewTerm) {
          Args args{Variant(*id)};
          c.Invoke("userinfo1", args);
        }
        return Variant();
      });
      if (!a.refusal.empty()) return Refused(a.refusal);
      return shown(*id);
    }
    case ApiCall::kBook: {
      if (auto r = level(2)) return *r;
      // Checked here so that an unknown kind gets a clear message and no null pointer reaches the
      // form below.
      const char* kind = BookingKind(Text(in, "kind"));
      if (kind == nullptr) return Fail(422, "kind must be deposit, refund or deduction");
      PanelRequest form;
      form.post = true;
      form.query = {{"action", "save"}};
      form.form = {{"txtMoney", Text(in, "amount")},
                   {"selType", kind},
                   {"selMember", std::to_string(*id)},
                   {"txtNote", Text(in, "note")}};
      // As with the renewal, the key travels in the form, so the booking itself can tell a repeat.
      if (!once.empty()) form.form.emplace_back("once_key", once.substr(0, 64));
      PanelAnswer a = RunPanel(*context_, std::make_shared<Admin_bankadd>(), form, [&](Component& c) {
        Args args{Variant(caller.id)};
        return c.Invoke("bankadd", args);
      });
      if (!a.refusal.empty()) return Refused(a.refusal);
      // The balance is read again after the booking, whereas kind and amount are echoed as they
      // were sent. If the account cannot be read, the balance is left out and the booking is still
      // reported.
      std::optional<json> after = account(*id);
      json out = {{"id", *id}, {"kind", Text(in, "kind")}, {"amount", Text(in, "amount")}};
      if (after) out["balance"] = (*after)["m_money"];
      return {200, out};
    }
    case ApiCall::kStatement: {
      // Level 1 is enough, because MayActOn decides below whose statement the caller may read.
      if (auto r = level(1)) return *r;
      json rows;
      bool allowed = false;
      RunInPage(*context_, {}, [&](PageContext& page) {
        allowed = MayActOn(*page.connection, caller, *id);
        if (!allowed) return Variant();
        auto rs = page.connection->Query(
            "select id, b_time, b_adminid, b_money, b_type, b_note from bank where m_id=? order by id", {Variant(*id)});
        rows = RowsOf(*rs);
        return Variant();
      });
      if (!allowed) return Refused(kNoAccessMessage);
      return {200, json{{"id", *id}, {"bookings", rows}}};
    }
    case ApiCall::kLock:
    case ApiCall::kUnlock: {
      if (auto r = level(2)) return *r;
      const std::string reason = Text(in, "reason");
      const std::string via = session.Get("AuditVia").TextOrEmpty();
      // The reason is appended to AuditVia for the length of this call, which is why the old value
      // is saved first.
      if (!reason.empty()) session.Set("AuditVia", Variant(via + "; reason: " + reason));
      PanelRequest form;
      form.post = true;
      // One form serves both directions: the id stands in isNotUse to lock or in txtUnlock to
      // unlock, and the other field is empty. Locking 12 sends isNotUse "12" and txtUnlock "".
      form.form = {{"txtaction", "lock"},
                   {"isNotUse", route.call == ApiCall::kLock ? std::to_string(*id) : ""},
                   {"txtUnlock", route.call == ApiCall::kUnlock ? std::to_string(*id) : ""}};
      // The lock page's own reason field: kept with the lock and shown on the closed sites.
      if (route.call == ApiCall::kLock) form.form.emplace_back("reason", reason);
      PanelAnswer a = RunPanel(*context_, std::make_shared<admin_userco>(), form, [](Component&) { return Variant(); });
      // Restored before the refusal is looked at, so later steps of the request, such as Answer's
      // own audit entry, start from the plain value whichever way the call ended.
      session.Set("AuditVia", Variant(via));
      if (!a.refusal.empty()) return Refused(a.refusal);
      return shown(*id);
    }
    case ApiCall::kDelete: {
      if (auto r = level(6)) return *r;
      const std::string reason = Text(in, "reason");
      const std::string via = session.Get("AuditVia").TextOrEmpty();
      if (!reason.empty()) session.Set("AuditVia", Variant(via + "; reason: " + reason));
      std::optional<DeletedMember> gone;
      RunInPage(*context_, {}, [&](PageContext& page) {
        // Called directly and not through a panel component, so the level check at the top of this
        // case is the one made here. An empty result means there was no such member.
        gone = ArchiveAndDeleteMember(*page.connection, *page.server, page.server->installation().data_dir, *id,
                                      PageAudit(page, kAuditDelete, *id));
        return Variant();
      });
      session.Set("AuditVia", Variant(via));
      if (!gone) return Fail(404, "no such account: " + params[0]);
      return {200, json{{"id", gone->id}, {"name", gone->name}, {"archive", gone->archive.filename().string()}}};
    }
    case ApiCall::kRestore: {
      if (auto r = level(6)) return *r;
      std::string problem;
      RunInPage(*context_, {}, [&](PageContext& page) {
        // The parameter is the member's name, not an id, and the audit entry is opened with
        // account 0.
        problem = RestoreArchivedMember(*page.connection, *page.server, params[0], PageAudit(page, kAuditRestore, 0));
        return Variant();
      });
      // An archive that does not exist is 404; any other problem with the restore is 422.
      if (!problem.empty()) return Fail(problem == kNoArchiveMessage ? 404 : 422, problem);
      return {200, json{{"name", params[0]}, {"restored", true}}};
    }
    case ApiCall::kAuditLog: {
      // The audit page's component with the page's filters: it decides which rows the caller reads.
      PanelRequest page_query;
      const Request& q = context_->request();
      for (const char* filter : {"who", "what", "account", "from", "to", "page"}) {
        // Only filters present in the query are handed on, so the component can tell an absent
        // filter from an empty one.
        if (auto value = q.QueryString().Item(filter)) page_query.query.emplace_back(filter, *value);
      }
      json out;
      PanelAnswer a = RunPanel(*context_, std::make_shared<AuditView>(), page_query, [&](Component& c) {
        Args none;
        Variant rs = c.Invoke("Rows", none);
        auto* records = rs.IsObject() ? dynamic_cast<Recordset*>(rs.ToObject().get()) : nullptr;
        out["entries"] = records != nullptr ? RowsOf(*records, kAuditPageSize) : json::array();
        out["total"] = IntOf(c.GetProperty("Total"));
        out["page"] = IntOf(c.GetProperty("Page"));
        out["pages"] = IntOf(c.GetProperty("Pages"));
        return Variant();
      });
      return refusal_or(a, {200, out});
    }
    case ApiCall::kListKeys: {
      if (auto r = level(2)) return *r;
      json rows;
      RunInPage(*context_, {}, [&](PageContext& page) {
        // Both forms of the query take one parameter, so a single parameter list serves them: an
        // administrator gets "id > 0", anyone else "ak_owner = " with their own id.
        auto rs = page.connection->Query(
            std::string("select id, ak_owner, ak_name, ak_addresses, ak_expires, ak_created, ak_revoked, ak_last_used "
                        "from api_key") +
                (caller.level >= 6 ? " where id > ?" : " where ak_owner = ?") + " order by id",
            {Variant(caller.level >= 6 ? 0 : caller.id)});
        rows = RowsOf(*rs);
        return Variant();
      });
      return {200, json{{"keys", rows}}};
    }
    case ApiCall::kCreateKey: {
      if (auto r = level(2)) return *r;
      NewKey made;
      RunInPage(*context_, {}, [&](PageContext& page) {
        // The owner is the caller's id from the session; the body has no say in it, so nobody can
        // make a key for another account this way.
        made = CreateApiKey(*page.connection, caller.id, Text(in, "name"), Text(in, "addresses"), Text(in, "expires"));
        return Variant();
      });
      return {201, json{{"id", made.id}, {"key", made.secret}}};
    }
    case ApiCall::kRevokeKey: {
      if (auto r = level(2)) return *r;
      bool revoked = false;
      RunInPage(*context_, {}, [&](PageContext& page) {
        // *id is the number of a key here, not of an account. An administrator passes 0 in place
        // of an owner id; others pass their own.
        revoked = RevokeApiKey(*page.connection, *id, caller.level >= 6 ? 0 : caller.id);
        return Variant();
      });
      if (!revoked) return Fail(404, "no such key of yours: " + params[0]);
      return {200, json{{"id", *id}, {"revoked", true}}};
    }
    case ApiCall::kListDomains:
      // No level is asked for here: a refusal by SiteDomains comes back through domains_of.
      return domains_of(*id);
    case ApiCall::kBindDomain:
    case ApiCall::kUnbindDomain: {
      PanelRequest form;
      form.post = true;
      PanelAnswer a;
      if (route.call == ApiCall::kBindDomain) {
        // An absent or empty kind means primary, and an absent site means the member's own id.
        const std::string kind = Text(in, "kind").empty() ? "primary" : Text(in, "kind");
        if (kind != "primary" && kind != "alias") return Fail(422, "kind must be primary or alias");
        const std::string site = Has(in, "site") ? Text(in, "site") : std::to_string(*id);
        a = RunPanel(*context_, std::make_shared<SiteDomains>(), form, [&](Component& c) {
          Args args{Variant(*id), Variant(site), Variant(Text(in, "name")), Variant(kind == "alias" ? 1 : 0)};
          return c.Invoke("Bind", args);
        });
      } else {
        a = RunPanel(*context_, std::make_shared<SiteDomains>(), form, [&](Component& c) {
          Args args{Variant(*id), Variant(params[1])};
          return c.Invoke("Unbind", args);
        });
      }
      if (!a.refusal.empty()) return Refused(a.refusal);
      const std::string problem = a.result.TextOrEmpty();
      // A name that is not bound is 404, other problems are 422. On success the answer is the
      // fresh list of domains, so the client sees the state after the change.
      if (problem == kDomainNotBoundMessage) return Fail(404, problem);
      if (!problem.empty()) return Fail(422, problem);
      return domains_of(*id);
    }
    case ApiCall::kGenerateSite: {
      if (auto r = level(1)) return *r;
      // Who may work on which site as on the site tools' pages; the site must have its row.
      bool allowed = false;
      // Rights, name and number of site rows are gathered in one page run and judged after it. The
      // rights come first, so a caller without them gets 403 and does not learn whether the
      // account exists.
      int64_t sites = 0;
      std::string name;
      RunInPage(*context_, {}, [&](PageContext& page) {
        allowed = MayWorkOnSite(*page.connection, caller, *id);
        if (!allowed) return Variant();
        name = page.connection->Scalar("select m_name from member where id=?", {Variant(*id)}).TextOrEmpty();
        sites = page.connection->Scalar("select count(*) from website where m_id=?", {Variant(*id)}).ToLong();
        return Variant();
      });
      if (!allowed) return Refused(kNoAccessMessage);
      if (name.empty()) return Fail(404, "no such account: " + params[0]);
      if (sites == 0) return Fail(422, kSettingsNoSiteMessage);
      // The generation page's form: its options, ticked as the page ticks them by default.
      PanelRequest form;
      form.post = true;
      form.form = {{"go", "1"}};
      json options = json::object();
      // The second value of each pair is the default and the body may override it:
      // {"js":false,"cp":1} leaves c and cp on.
      for (auto [flag, ticked] : {std::pair{"c", true}, {"js", true}, {"cp", false}, {"f", false}, {"ct", false}}) {
        const bool on = Option(in, flag, ticked);
        options[flag] = on;
        // Only ticked options go into the form, as a browser leaves out an unticked box; `options`
        // records every one for the answer.
        if (on) form.form.emplace_back(flag, "1");
      }
      form.form.emplace_back("menu", Text(in, "menu"));
      form.form.emplace_back("submenu", Text(in, "submenu"));
      PanelAnswer a = RunPanel(*context_, std::make_shared<CreateWebSite>(), form, [&](Component& c) {
        // GenerateSiteOf is called on the object directly and not by name. The cast holds because
        // the component handed to RunPanel is the CreateWebSite made in the line above.
        static_cast<CreateWebSite&>(c).GenerateSiteOf(Variant(*id), name);
        return Variant();
      });
      if (!a.refusal.empty()) return Refused(a.refusal);
      // Then, as on the page, the site settings into the pages.
      PanelRequest owner;
      // This form only names the site, and it serves both steps that follow.
      owner.post = true;
      owner.form = {{"m_id", std::to_string(*id)}};
      PanelAnswer filled = RunPanel(*context_, std::make_shared<SiteSettings>(), owner, [](Component& c) {
        Args none;
        return c.Invoke("Fill", none);
      });
      // The order matters: the pages are generated, then filled, then the content is published. A
      // refusal ends the call at that step, and nothing here takes back what the earlier steps
      // did.
      if (!filled.refusal.empty()) return Refused(filled.refusal);
      PanelAnswer listed = RunPanel(*context_, std::make_shared<SiteContent>(), owner, [](Component& c) {
        Args none;
        return c.Invoke("Publish", none);
      });
      if (!listed.refusal.empty()) return Refused(listed.refusal);
      return {200, json{{"id", *id}, {"name", name}, {"generated", true}, {"options", options}}};
    }
    case ApiCall::kSetTemplet: {
      if (auto r = level(1)) return *r;
      PanelRequest form;
      form.post = true;
      // DoAction chooses its action by `act`; the site is named by m_id, as in the other settings
      // call.
      form.form = {{"m_id", std::to_string(*id)}, {"act", "templet"}, {"templet", Text(in, "templet")}};
      PanelAnswer a = RunPanel(*context_, std::make_shared<SiteSettings>(), form, [](Component& c) {
        Args none;
        return c.Invoke("DoAction", none);
      });
      if (!a.refusal.empty()) return Refused(a.refusal);
      return {200, json{{"id", *id}, {"templet", Text(in, "templet")}, {"message", a.result.TextOrEmpty()}}};
    }
    case ApiCall::kListEditions:
    case ApiCall::kAddEdition:
    case ApiCall::kRemoveEdition: {
      if (auto r = level(1)) return *r;
      std::string problem;
      PanelRequest form;
      // Listing skips the change below. Adding and removing run it first and then fall through to
      // the listing, so each success answers with the editions as they are now.
      form.post = route.call != ApiCall::kListEditions;
      if (form.post) {
        // The suffix comes from the body when an edition is added and from the path when one is
        // removed.
        const std::string suffix = route.call == ApiCall::kAddEdition ? Text(in, "suffix") : params[1];
        PanelAnswer changed = RunPanel(*context_, std::make_shared<LanguageEditions>(), form, [&](Component& c) {
          Args args{Variant(*id), Variant(suffix)};
          return c.Invoke(route.call == ApiCall::kAddEdition ? "Add" : "Remove", args);
        });
        if (!changed.refusal.empty()) return Refused(changed.refusal);
        problem = changed.result.TextOrEmpty();
        if (problem == kNoEditionMessage) return Fail(404, problem);
        if (!problem.empty()) return Fail(422, problem);
      }
      json out = {{"id", *id}};
      PanelAnswer listed = RunPanel(*context_, std::make_shared<LanguageEditions>(), {}, [&](Component& c) {
        Args args{Variant(*id)};
        Variant rs = c.Invoke("Editions", args);
        auto* records = rs.IsObject() ? dynamic_cast<Recordset*>(rs.ToObject().get()) : nullptr;
        out["editions"] = records != nullptr ? RowsOf(*records) : json::array();
        return Variant();
      });
      if (!listed.refusal.empty()) return Refused(listed.refusal);
      return {200, out};
    }
    case ApiCall::kStartBackup:
    case ApiCall::kListBackups:
    case ApiCall::kDownloadArchive: {
      if (auto r = level(6)) return *r;
      const Installation& installation = context_->server().installation();
      const std::filesystem::path folder = BackupFolder(installation);
      if (route.call == ApiCall::kStartBackup) {
        // The nightly backup, asked for now: its lease, name, stamp, rotation and recorded outcome.
        ScheduledBackup done;
        RunInPage(*context_, {}, [&](PageContext& page) {
          // The holder names the caller and the process, for example "api:7:4321", which keeps
          // runs of different processes apart.
          const std::string holder = "api:" + std::to_string(caller.id) + ":" + std::to_string(getpid());
          done = RunBackupUnderLease(*page.connection, installation, holder, false);
          // A backup that ran is audited whether or not it succeeded, with its outcome text; one
          // that never got the lease leaves no such entry.
          if (done.ran) {
            AuditEntry entry = PageAudit(page, kAuditBackup, 0);
            entry.after = done.text;
            RecordAudit(*page.connection, entry);
          }
          return Variant();
        });
        if (!done.ran) return Fail(409, "another backup is being written (its lease is held); try again later");
        if (!done.succeeded) return Fail(500, done.text);
        const std::string text = done.text;
        std::vector<BackupFile> files = ListBackupFolder(folder);
        json out = {{"text", text}};
        for (const BackupFile& f : files) {
          // The outcome is only text, so the archive is found by looking for a listed installation
          // file whose name occurs in it. Without a match the answer has the text but no name or
          // size.
          if (f.kind == "installation" && text.find(f.name) != std::string::npos) {
            out["name"] = f.name;
            out["size"] = f.size;
            break;
          }
        }
        return {201, out};
      }
      const std::vector<BackupFile> files = ListBackupFolder(folder);
      if (route.call == ApiCall::kListBackups) return {200, json{{"folder", folder.string()}, {"archives", BackupRows(files)}}};
      std::optional<BackupFile> file = ListedArchive(files, params[0]);
      if (!file) return Fail(404, "no such archive: " + params[0]);
      SendArchive(context_->response(), folder, file->name);
      // The null body goes with the file already set in the response; Answer sees that file and
      // writes no JSON.
      return {200, nullptr};
    }
    case ApiCall::kBackupMember:
    case ApiCall::kListMemberBackups:
    case ApiCall::kDownloadMemberBackup:
    case ApiCall::kRestoreMemberBackup: {
      // The archives page's powers: the administrator's, on a member the caller may act on.
      std::string name;
      bool allowed = false;
      RunInPage(*context_, {}, [&](PageContext& page) {
        // Asked before the level, so a caller with no rights on the member gets the general
        // refusal, and one who has them but is no administrator gets the administrator message.
        allowed = MayActOn(*page.connection, caller, *id);
        if (allowed) {
          name = page.connection->Scalar("select m_name from member where id=?", {Variant(*id)}).TextOrEmpty();
        }
        return Variant();
      });
      if (!allowed) return Refused(kNoAccessMessage);
      if (auto r = level(6)) return *r;
      if (name.empty()) return Fail(404, "no such account: " + params[0]);
      const Installation& installation = context_->server().installation();
      const std::filesystem::path folder = BackupFolder(installation);
      auto own = [&]() {
        std::vector<BackupFile> files;
        // The loop keeps the temporary listing alive until it ends, so its entries can be moved
        // out.
        for (BackupFile& f : ListBackupFolder(folder)) {
          // An archive belongs to the member whose name MemberOfBackupName reads from the file
          // name. The filter limits the list, download and restore calls to that member's
          // archives.
          if (MemberOfBackupName(f.name) == name) files.push_back(std::move(f));
        }
        return files;
      };
      if (route.call == ApiCall::kBackupMember) {
        // The archives page's button: into the backup folder, named by the database clock.
        PanelRequest form;
        form.post = true;
        PanelAnswer a = RunPanel(*context_, std::make_shared<DailyRun>(), form, [&](Component& c) {
          Args args{Variant(name)};
          return c.Invoke("BackupMemberNow", args);
        });
        if (!a.refusal.empty()) return Refused(a.refusal);
        const std::string problem = a.result.TextOrEmpty();
        if (!problem.empty()) return Fail(problem == kNoSuchMemberMessage ? 404 : 422, problem);
        const std::vector<BackupFile> made = own();  // newest first
        // The component reported no problem, yet the folder shows no archive of this member; there
        // is nothing to name in the answer, so the call fails.
        if (made.empty()) return Fail(500, "the member's backup is not in " + folder.string());
        return {201, json{{"id", *id}, {"name", made[0].name}, {"size", made[0].size}}};
      }
      const std::vector<BackupFile> files = own();
      if (route.call == ApiCall::kListMemberBackups) return {200, json{{"id", *id}, {"archives", BackupRows(files)}}};
      // The archive's name comes from the path for a download and from the body for a restore.
      const std::string wanted = route.call == ApiCall::kDownloadMemberBackup ? params[1] : Text(in, "archive");
      std::optional<BackupFile> file = ListedArchive(files, wanted);
      // The search covers the member's own archives, so the name of another member's archive gets
      // the same 404 as one that does not exist.
      if (!file) return Fail(404, "no such archive of " + name + ": " + wanted);
      if (route.call == ApiCall::kDownloadMemberBackup) {
        SendArchive(context_->response(), folder, file->name);
        return {200, nullptr};
      }
      PanelRequest form;
      form.post = true;
      PanelAnswer a = RunPanel(*context_, std::make_shared<DailyRun>(), form, [&](Component& c) {
        // The path is built from the backup folder and a name taken from its listing, not from the
        // text the client sent.
        Args args{Variant(name), Variant((folder / file->name).string())};
        return c.Invoke("RestoreMemberFrom", args);
      });
      if (!a.refusal.empty()) return Refused(a.refusal);
      const std::string problem = a.result.TextOrEmpty();
      if (!problem.empty()) return Fail(422, problem);
      return {200, json{{"id", *id}, {"name", name}, {"archive", file->name}, {"restored", true}}};
    }
    case ApiCall::kDownloadBackup: {
      if (auto r = level(6)) return *r;
      Response& response = context_->response();
      response.SetContentType("application/gzip");
      response.AddHeader("Content-Disposition", "attachment; filename=\"velmora-backup.tar.gz\"");
      response.SetCacheControl("no-store");
      // Only marks the response for streaming as far as this method is concerned; Answer then
      // checks StreamsBackup and ends without a JSON body.
      response.StreamBackup();
      return {200, nullptr};
    }
  }
  // Each case above returns on its own, so this is reached only for a call value that has no case.
  return Fail(404, "no such call");
}

}  // namespace velmora
