// The calls of the HTTP API (under /api/v1), one table that the API's component answers from and
// that the OpenAPI document is made from, so that the document lists exactly the calls the server
// answers.
//
//   const ApiRoute* r = MatchRoute("POST", "/accounts/7/bookings", &params);   // params {"7"}
//   std::string doc = OpenApiDocument();                                      // JSON text
//
// A path's "{id}" and "{name}" stand for one segment each (an account id; an archive's member name, a
// domain name, an edition's suffix or an archive file's name).
// Thread-safety: the table is constant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class ApiCall {
  kListAccounts, kCreateAccount, kReadAccount, kChangeContact, kSetPassword, kRenewTerm, kSetTerm,
  kBook, kStatement, kLock, kUnlock, kDelete, kRestore, kAuditLog, kCreateKey, kListKeys, kRevokeKey,
  kDownloadBackup, kListDomains, kBindDomain, kUnbindDomain, kGenerateSite, kSetTemplet, kListEditions,
  kAddEdition, kRemoveEdition, kStartBackup, kListBackups, kDownloadArchive, kBackupMember, kListMemberBackups,
  kDownloadMemberBackup, kRestoreMemberBackup,
};

struct ApiRoute {
  const char* method;
  const char* path;     // below /api/v1
  ApiCall call;
  bool changes_state;
  const char* summary;
  const char* body;     // the JSON body's fields, as a short description; "" for none
};

const std::vector<ApiRoute>& ApiRoutes();

// The route of `method` and `path`; nullptr when none. `params` receives the path's values in order.
// *path_known tells whether the path matched with another method (405 rather than 404).
const ApiRoute* MatchRoute(std::string_view method, std::string_view path, std::vector<std::string>* params,
                           bool* path_known);

std::string OpenApiDocument();

}  // namespace velmora
