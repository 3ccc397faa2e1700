#include "accounts/login_guard.h"

#include "accounts/audit_log.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/host/request.h"
#include "platform/utf8_prefix.h"

namespace velmora {
namespace {

// The longest name and address a key holds (the column holds 300 characters); longer typed names
// cannot be accounts' names, so cutting them only merges counts of names that do not exist.
constexpr size_t kKeyNameBytes = 200;
constexpr size_t kKeyAddressBytes = 64;
// A pair that has been quiet for a day starts anew; rows quiet for longer are removed (Failed).
constexpr int64_t kPairQuietSeconds = 24 * 60 * 60;

}  // namespace

login_guard::login_guard() : PageComponent("login_guard") {
  AddMethod("WaitSeconds", [this](Args& args) {
    return Variant(static_cast<int32_t>(WaitSeconds(Arg(args, 0).TextOrEmpty())));
  });
  AddMethod("Failed", [this](Args& args) {
    Failed(Arg(args, 0).TextOrEmpty());
    return Variant();
  });
  AddMethod("Succeeded", [this](Args& args) {
    Succeeded(Arg(args, 0).TextOrEmpty());
    return Variant();
  });
}

// With 5 free tries, failure 5 gives 1 second, failure 8 gives 8 and failure 14 gives 512; failure
// 15 would give 1024 and is capped at 900.
int64_t login_guard::DelaySeconds(int64_t failures, int64_t free_tries) {
  if (failures < free_tries) return 0;
  const int64_t doublings = failures - free_tries;
  // Stops the shift from growing past the width of the integer; 2 to the 20th is far above the cap
  // anyway.
  if (doublings >= 20) return kLongestDelaySeconds;
  return std::min<int64_t>(int64_t{1} << doublings, kLongestDelaySeconds);
}

std::string login_guard::NameKey(const std::string& name) const {
  std::string lower = Utf8Prefix(name, kKeyNameBytes);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return "name:" + lower;
}

std::string login_guard::Address() {
  return Utf8Prefix(page().request->ServerVariable("REMOTE_ADDR"), kKeyAddressBytes);
}

std::string login_guard::PairKey(const std::string& name) {
  // An address holds no space, so "pair:<address> <name>" is one pair's key only.
  return "pair:" + Address() + " " + NameKey(name).substr(5);
}

std::string login_guard::AddressKey() { return "addr:" + Address(); }

std::optional<login_guard::Record> login_guard::Read(const std::string& key) {
  // The current time is fetched together with the row, so both times come from the database clock
  // and the web host's clock plays no part.
  QueryResult rows = page().connection->Select(
      "select failures, last_failure, getdate() as now from login_failure where k=?", {Variant(key)});
  if (rows.rows.empty()) return std::nullopt;
  const std::vector<Variant>& row = rows.rows[0];
  return Record{row[0].ToLong(), row[2].ToDate().seconds() - row[1].ToDate().seconds()};
}

int64_t login_guard::WaitFor(const std::optional<Record>& record, int64_t free_tries) {
  if (!record) return 0;
  return std::max<int64_t>(0, DelaySeconds(record->failures, free_tries) - record->seconds_since);
}

bool login_guard::NameUnderAttack(const std::string& name) {
  std::optional<Record> record = Read(NameKey(name));
  return record && record->failures >= kNameFailuresUnderAttack && record->seconds_since <= kNameQuietSeconds;
}

int64_t login_guard::WaitSeconds(const std::string& name) {
  // The pair's own failures decide; under a spread-out guessing of the name its free tries are
  // gone, but a pair without failures still waits for nothing.
  const int64_t pair_free = NameUnderAttack(name) ? 1 : kFreeTriesPerPair;
  return std::max(WaitFor(Read(PairKey(name)), pair_free), WaitFor(Read(AddressKey()), kFreeTriesPerAddress));
}

void login_guard::CountFailure(const std::string& key, int64_t quiet_seconds) {
  Connection& connection = *page().connection;
  std::optional<Record> record = Read(key);
  if (record && record->seconds_since > quiet_seconds) {
    connection.Execute("delete from login_failure where k=?", {Variant(key)});
  }
  // One statement adds or creates the row, so parallel failures are all counted.
  if (connection.Execute("update login_failure set failures=failures+1, last_failure=getdate() where k=?",
                         {Variant(key)}) == 0) {
    try {
      connection.Execute("insert into login_failure (k, failures, last_failure) values (?, 1, getdate())",
                         {Variant(key)});
    } catch (const Error&) {
      // Another request created the row in the meantime: count on it.
      connection.Execute("update login_failure set failures=failures+1, last_failure=getdate() where k=?",
                         {Variant(key)});
    }
  }
}

void login_guard::Failed(const std::string& name) {
  // An address whose delay has passed long ago starts counting anew.
  std::optional<Record> address = Read(AddressKey());
  const int64_t address_quiet =
      2 * std::max<int64_t>(address ? DelaySeconds(address->failures, kFreeTriesPerAddress) : 0, 60);
  CountFailure(PairKey(name), kPairQuietSeconds);
  CountFailure(AddressKey(), address_quiet);
  CountFailure(NameKey(name), kNameQuietSeconds);
  page().connection->Execute("delete from login_failure where last_failure<dateadd(d, -1, getdate())");
  // Nobody is logged in: the row names the account tried (0 when no account has the name) and the
  // name as typed.
  AuditEntry entry = PageAudit(page(), kAuditLoginFailed, AccountNamed(name));
  entry.actor = kSystemActor;
  entry.on_behalf_of = 0;
  entry.after = "name=" + name;
  RecordAudit(*page().connection, entry);
}

void login_guard::Succeeded(const std::string& name) {
  Transaction transaction(*page().connection);
  page().connection->Execute("delete from login_failure where k=?", {Variant(PairKey(name))});
  const int32_t id = AccountNamed(name);
  AuditEntry entry = PageAudit(page(), kAuditLogin, id);
  entry.actor = id;
  entry.on_behalf_of = 0;
  RecordAudit(*page().connection, entry);
  transaction.Commit();
}

int32_t login_guard::AccountNamed(const std::string& name) {
  Variant id = page().connection->Scalar("select id from member where m_name=?", {Variant(name)});
  return id.IsEmptyOrNull() ? 0 : static_cast<int32_t>(id.ToLong());
}

}  // namespace velmora
