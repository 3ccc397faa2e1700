/*
 * Holds the table of the API's calls and the two functions that read it. MatchRoute compares a
 * request's method and path with the rows and gives back the row and the path's values;
 * OpenApiDocument walks the same rows to describe the API as JSON. A row added to the table is
 * thus both matched and documented, but the document picks some status codes and content types by
 * ApiCall.
 */
#include "api/api_routes.h"

#include <nlohmann/json.hpp>

namespace velmora {

// Built once, on the first call, and returned by reference, so the row pointers that MatchRoute
// gives out stay valid. The flag changes_state is true here for each row that is not a GET; an
// empty last text means the call is documented without a request body.
const std::vector<ApiRoute>& ApiRoutes() {
  static const std::vector<ApiRoute> kRoutes = {
      {"GET", "/accounts", ApiCall::kListAccounts, false,
       "List members (or agents: kind=agent) with the panel's filters: search, page, type (3 trial, 14 ended)", ""},
      {"POST", "/accounts", ApiCall::kCreateAccount, true, "Create a member (or, kind agent, an agent)",
       "name, password, kind (member|agent), agent, templet, shuju, term, price, email, phone"},
      {"GET", "/accounts/{id}", ApiCall::kReadAccount, false, "Read an account", ""},
      {"PATCH", "/accounts/{id}", ApiCall::kChangeContact, true, "Change the contact details", "email, phone"},
      {"PUT", "/accounts/{id}/password", ApiCall::kSetPassword, true, "Set the account's password", "password"},
      {"POST", "/accounts/{id}/term", ApiCall::kRenewTerm, true,
       "Renew the term with a charge for every whole year added", "until (YYYY-MM-DD), price (optional)"},
      {"PUT", "/accounts/{id}/term", ApiCall::kSetTerm, true, "Set the end of the term without charge (administrator)",
       "until (YYYY-MM-DD)"},
      {"POST", "/accounts/{id}/bookings", ApiCall::kBook, true, "Book a deposit, refund or deduction",
       "kind (deposit|refund|deduction), amount, note"},
      {"GET", "/accounts/{id}/bookings", ApiCall::kStatement, false, "The account's statement (its ledger rows)", ""},
      {"POST", "/accounts/{id}/lock", ApiCall::kLock, true, "Lock the member (and its editions)", "reason"},
      {"POST", "/accounts/{id}/unlock", ApiCall::kUnlock, true, "Unlock the member (and its editions)", "reason"},
      {"DELETE", "/accounts/{id}", ApiCall::kDelete, true,
       "Delete the member through its archive (administrator)", "reason"},
      {"POST", "/archives/{name}/restore", ApiCall::kRestore, true,
       "Restore a deleted member from its newest archive (administrator)", ""},
      {"GET", "/audit", ApiCall::kAuditLog, false, "The audit log with the audit page's filters: who, what, account, from, to (YYYY-MM-DD), page",
       ""},
      {"GET", "/keys", ApiCall::kListKeys, false, "The caller's API keys (the administrator: all)", ""},
      {"POST", "/keys", ApiCall::kCreateKey, true, "Make an API key of the caller (shown once)",
       "name, addresses, expires"},
      {"DELETE", "/keys/{id}", ApiCall::kRevokeKey, true, "Revoke an API key", ""},
      {"GET", "/backup", ApiCall::kDownloadBackup, false,
       "Make and download the installation's backup, streamed (administrator)", ""},
      {"GET", "/accounts/{id}/domains", ApiCall::kListDomains, false,
       "The domain names of the member's site and its editions, with each name's certificate state", ""},
      {"POST", "/accounts/{id}/domains", ApiCall::kBindDomain, true,
       "Bind a domain name to the member's site or one of its editions",
       "name, kind (primary|alias), site (the site's account id; the member's own when left out)"},
      {"DELETE", "/accounts/{id}/domains/{name}", ApiCall::kUnbindDomain, true,
       "Unbind a domain name (a primary name with its aliases)", ""},
      {"POST", "/accounts/{id}/site", ApiCall::kGenerateSite, true,
       "Generate (create or rebuild) the member's site from its template, as the generation page does",
       "c, js (default true), cp, f, ct (default false): the page's options; menu, submenu: item ids, each followed by a comma"},
      {"PUT", "/accounts/{id}/templet", ApiCall::kSetTemplet, true,
       "Give the member's site another template and regenerate it (the columns and their content stay)", "templet"},
      {"GET", "/accounts/{id}/editions", ApiCall::kListEditions, false, "The member's language editions", ""},
      {"POST", "/accounts/{id}/editions", ApiCall::kAddEdition, true,
       "Make a language edition of the member (and generate its site)", "suffix (_Big5|_Eng|_Kor|_Jap)"},
      {"DELETE", "/accounts/{id}/editions/{name}", ApiCall::kRemoveEdition, true,
       "Remove a language edition (name: its suffix) with its folder", ""},
      {"POST", "/backups", ApiCall::kStartBackup, true,
       "Write an archive of the whole installation now into the backup folder, as the nightly backup (administrator)", ""},
      {"GET", "/backups", ApiCall::kListBackups, false,
       "The archives in the backup folder: name, size, time, kind (installation|member|other) (administrator)", ""},
      {"GET", "/backups/{name}", ApiCall::kDownloadArchive, false,
       "Download one archive of the backup folder (administrator)", ""},
      {"POST", "/accounts/{id}/backups", ApiCall::kBackupMember, true,
       "Write the member's backup (its folders, editions and rows) into the backup folder (administrator)", ""},
      {"GET", "/accounts/{id}/backups", ApiCall::kListMemberBackups, false, "The member's backups (administrator)", ""},
      {"GET", "/accounts/{id}/backups/{name}", ApiCall::kDownloadMemberBackup, false,
       "Download one of the member's backups (administrator)", ""},
      {"POST", "/accounts/{id}/restore", ApiCall::kRestoreMemberBackup, true,
       "Put the member back as one of its backups holds it (administrator)", "archive (a name of its backups)"},
  };
  return kRoutes;
}

namespace {

// Splits at slashes and drops empty pieces: "/accounts/7/" and "//accounts/7" both give accounts
// and 7. The pieces are views into path, so that text must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < path.size()) {
    if (path[start] == '/') {
      ++start;
      continue;
    }
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    out.push_back(path.substr(start, end - start));
    start = end;
  }
  return out;
}

}  // namespace

// Takes the first row whose path and method both fit, comparing with case. params is written only
// on a match; either pointer may be null. When no row fits, path_known tells whether the path
// exists under another method: PATCH on /accounts/7/term gives nullptr with path_known true, since
// only POST and PUT rows have that path.
const ApiRoute* MatchRoute(std::string_view method, std::string_view path, std::vector<std::string>* params,
                           bool* path_known) {
  if (path_known != nullptr) *path_known = false;
  const std::vector<std::string_view> wanted = Segments(path);
  for (const ApiRoute& route : ApiRoutes()) {
    const std::vector<std::string_view> pattern = Segments(route.path);
    if (pattern.size() != wanted.size()) continue;
    std::vector<std::string> values;
    bool same = true;
    for (size_t i = 0; i < pattern.size() && same; ++i) {
      // A placeholder takes the piece as it stands, with no check that {id} is a number, and the
      // values keep the path's order: DELETE /accounts/7/domains/example gives 7, then example. As
      // the first fitting row wins, a literal row that a placeholder row of the same method also
      // fits has to come earlier in the table.
      if (!pattern[i].empty() && pattern[i].front() == '{') {
        values.emplace_back(wanted[i]);
      } else {
        same = pattern[i] == wanted[i];
      }
    }
    if (!same) continue;
    // Set before the method test, and the loop goes on after a mismatch, because a later row may
    // have the same path with the wanted method.
    if (path_known != nullptr) *path_known = true;
    if (method != route.method) continue;
    if (params != nullptr) *params = std::move(values);
    return &route;
  }
  return nullptr;
}

// Builds the description afresh at each call from the route table. json objects keep their keys
// sorted, so paths come out in alphabetical order, not table order.
std::string OpenApiDocument() {
  using nlohmann::json;
  json error = {{"type", "object"},
                {"properties", {{"error", {{"type", "string"}}}, {"status", {{"type", "integer"}}}}},
                {"required", json::array({"error"})}};
  json paths = json::object();
  for (const ApiRoute& route : ApiRoutes()) {
    std::string method(route.method);
    // OpenAPI names its operations in lower case. The shift holds for A to Z only, so methods in
    // the table must be all capitals.
    for (char& c : method) c = static_cast<char>(c - 'A' + 'a');
    // A braced list of name and value pairs turns into an object, so json::array is spelled out
    // where a list is meant; security becomes a list of one object, the bearer scheme with no
    // scopes.
    json op = {{"summary", route.summary},
               {"operationId", method + std::string(route.path)},
               {"security", json::array({{{"bearer", json::array()}}})}};
    json parameters = json::array();
    const std::string path(route.path);
    // OpenAPI wants each placeholder of a path declared. Only {id} and {name} are known here,
    // while MatchRoute takes any piece that starts with a brace, so a new placeholder needs its
    // own branch.
    if (path.find("{id}") != std::string::npos) {
      parameters.push_back({{"name", "id"}, {"in", "path"}, {"required", true}, {"schema", {{"type", "integer"}}}});
    }
    if (path.find("{name}") != std::string::npos) {
      parameters.push_back({{"name", "name"}, {"in", "path"}, {"required", true}, {"schema", {{"type", "string"}}}});
    }
    if (route.changes_state) {
      parameters.push_back({{"name", "Idempotency-Key"},
                            {"in", "header"},
                            {"required", false},
                            {"description", "The same key with the same body answers the first result again"},
                            {"schema", {{"type", "string"}}}});
    }
    if (!parameters.empty()) op["parameters"] = parameters;
    if (std::string(route.body).size() > 0) {
      op["requestBody"] = {{"required", true},
                           {"description", route.body},
                           {"content", {{"application/json", {{"schema", {{"type", "object"}}}}}}}};
    }
    json ok = {{"description", "Done"}};
    // The three downloads are described as binary gzip; a new download call has to be added to
    // this test or it is documented as JSON.
    if (route.call == ApiCall::kDownloadBackup || route.call == ApiCall::kDownloadArchive ||
        route.call == ApiCall::kDownloadMemberBackup) {
      ok["content"] = {{"application/gzip", {{"schema", {{"type", "string"}, {"format", "binary"}}}}}};
    } else {
      ok["content"] = {{"application/json", {{"schema", {{"type", "object"}}}}}};
    }
    // Refers to the Error schema by its place in the document, so the name must agree with the one
    // under components at the end.
    auto err = [](const char* description) {
      return json{{"description", description},
                  {"content", {{"application/json", {{"schema", {{"$ref", "#/components/schemas/Error"}}}}}}}};
    };
    json responses = json::object();
    // These four are documented with 201 and the rest with 200, whatever their method: POST
    // /accounts/{id}/lock is listed with 200.
    const bool creates = route.call == ApiCall::kCreateAccount || route.call == ApiCall::kCreateKey ||
                         route.call == ApiCall::kStartBackup || route.call == ApiCall::kBackupMember;
    responses[creates ? "201" : "200"] = ok;
    responses["401"] = err("No key, or a refused key");
    responses["403"] = err("Refused as the panel refuses it");
    responses["429"] = err("Too many requests of the key");
    op["responses"] = responses;
    // Indexing creates the path's entry when it is new and adds to it otherwise, so GET and POST
    // on /accounts end up side by side under one path.
    paths["/api/v1" + path][method] = op;
  }
  // Added by hand as it has no row in the table. Its empty security list tells readers that this
  // call takes no key.
  paths["/api/v1/openapi.json"]["get"] = {
      {"summary", "This document"},
      {"operationId", "get/openapi.json"},
      {"security", json::array()},
      {"responses", {{"200", {{"description", "The OpenAPI document"},
                              {"content", {{"application/json", {{"schema", {{"type", "object"}}}}}}}}}}}};
  json doc = {{"openapi", "3.0.3"},
              {"info", {{"title", "Velmora API"}, {"version", "1"},
                        {"description", "Operator calls of the control panel. JSON in and out, UTF-8."}}},
              {"servers", json::array({{{"url", "/"}}})},
              {"paths", paths},
              {"components",
               {{"securitySchemes", {{"bearer", {{"type", "http"}, {"scheme", "bearer"}}}}},
                {"schemas", {{"Error", error}}}}}};
  // dump throws on text that is not valid UTF-8, which binds the texts of the route table as well.
  return doc.dump(2);
}

}  // namespace velmora
