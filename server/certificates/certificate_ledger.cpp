/*
 * Keeps the lease and state rows of certificate orders with plain SQL. Each call opens the site
 * database anew, so an object carries only the installation and the holder name between calls.
 * TakeLease and Write change their rows inside a transaction that they commit last, while GiveBack
 * is a single delete.
 */
#include "server/certificates/certificate_ledger.h"

#include <unistd.h>

#include <ctime>
#include <utility>

#include "platform/database/connection.h"
#include "platform/error.h"
#include "server/installation/site_connection.h"
#include "platform/utf8_prefix.h"

namespace velmora {

CertificateLedger::CertificateLedger(Installation installation, std::string holder)
    : installation_(std::move(installation)), holder_(std::move(holder)) {}

bool CertificateLedger::TakeLease(const std::string& name, std::chrono::seconds lease_time) {
  std::unique_ptr<Connection> db = OpenSiteDatabase(installation_);
  try {
    Transaction transaction(*db);
    db->Execute("delete from certificate_lease where c_name=? and expires < getdate()", {Variant(name)});
    // Inserts only when the delete above left no row for the name: the count is 1 when this holder
    // got the lease and 0 while an unexpired one stands, even its own.
    const int64_t taken = db->Execute(
        "insert into certificate_lease (c_name, holder, expires) select ?, ?, dateadd(s, ?, getdate()) "
        "where not exists (select 1 from certificate_lease where c_name=?)",
        {Variant(name), Variant(holder_), Variant(static_cast<int32_t>(lease_time.count())), Variant(name)});
    transaction.Commit();
    return taken == 1;
  } catch (const Error&) {
    // Two hosts inserting at the same moment: the primary key lets one of them have it.
    QueryResult row = db->Select("select holder from certificate_lease where c_name=?", {Variant(name)});
    // A row for the name means a lost race, an ordinary refusal. Without one the failure had
    // another cause and goes on to the caller.
    if (!row.rows.empty()) return false;
    throw;
  }
}

void CertificateLedger::GiveBack(const std::string& name) {
  OpenSiteDatabase(installation_)->Execute("delete from certificate_lease where c_name=? and holder=?",
                                           {Variant(name), Variant(holder_)});
}

void CertificateLedger::Write(const CertificateState& state) {
  std::unique_ptr<Connection> db = OpenSiteDatabase(installation_);
  Transaction transaction(*db);
  Variant until = Variant::Null();
  // A valid_until of 0 or less is stored as null, not as a day in 1970.
  if (state.valid_until > 0) {
    std::tm utc{};
    gmtime_r(&state.valid_until, &utc);
    until = Variant(DateTime::FromCivil(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec));
  }
  // This order fits both statements below: c_name is last in the update's where clause and in the
  // insert's column list.
  const std::vector<Variant> values{Variant(state.state), until,
                                    Variant(Utf8Prefix(state.last_error, 1000)), Variant(state.name)};
  if (db->Execute("update certificate_state set c_state=?, c_valid_until=?, c_error=?, updated=getdate() "
                  "where c_name=?",
                  values) == 0) {
    db->Execute("insert into certificate_state (c_state, c_valid_until, c_error, c_name, updated) "
                "values (?, ?, ?, ?, getdate())",
                values);
  }
  transaction.Commit();
}

std::string ThisHolder() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  return std::string(host) + ":" + std::to_string(getpid());
}

}  // namespace velmora
