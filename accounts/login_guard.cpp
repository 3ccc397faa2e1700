/*
 * Keeps failure counts in login_failure under two kinds of key, one for the login name and one for
 * the client address. WaitSeconds reads both and reports the longer wait, Failed raises both, and
 * Succeeded deletes the name's row. The component only reports the wait: the calling page must ask
 * before it checks the password and must report the outcome afterwards.
 */
#include "accounts/login_guard.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/host/request.h"

namespace velmora {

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

// The prefix keeps a name that looks like an address from sharing that address's row.
std::string login_guard::NameKey(const std::string& name) const {
  std::string key = "name:" + name;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

std::string login_guard::AddressKey() { return "addr:" + page().request->ServerVariable("REMOTE_ADDR"); }

std::optional<login_guard::Record> login_guard::Read(const std::string& key) {
  // The current time is fetched together with the row, so both times come from the database clock
  // and the web host's clock plays no part.
  QueryResult rows = page().connection->Select(
      "select failures, last_failure, getdate() as now from login_failure where k=?", {Variant(key)});
  if (rows.rows.empty()) return std::nullopt;
  const std::vector<Variant>& row = rows.rows[0];
  return Record{row[0].ToLong(), row[2].ToDate().seconds() - row[1].ToDate().seconds()};
}

int64_t login_guard::WaitFor(const std::string& key, int64_t free_tries) {
  std::optional<Record> record = Read(key);
  if (!record) return 0;
  // With 8 failures, 5 free tries and 3 seconds gone, 8 - 3 = 5 seconds remain; a delay already
  // over gives 0.
  return std::max<int64_t>(0, DelaySeconds(record->failures, free_tries) - record->seconds_since);
}

int64_t login_guard::WaitSeconds(const std::string& name) {
  return std::max(WaitFor(NameKey(name), kFreeTriesPerName), WaitFor(AddressKey(), kFreeTriesPerAddress));
}

void login_guard::CountFailure(const std::string& key) {
  Connection& connection = *page().connection;
  // An address whose delay has passed starts counting anew; a name counts until its next login.
  if (key.starts_with("addr:")) {
    std::optional<Record> record = Read(key);
    // The row is dropped after twice the delay, with the delay taken as at least 60 seconds: 25
    // failures mean a 32-second delay, so counting restarts after more than 120 seconds.
    if (record && record->seconds_since > 2 * std::max<int64_t>(DelaySeconds(record->failures, kFreeTriesPerAddress), 60)) {
      connection.Execute("delete from login_failure where k=?", {Variant(key)});
    }
  }
  // One statement adds or creates the row, so parallel failures are all counted.
  if (connection.Execute("update login_failure set failures=failures+1, last_failure=getdate() where k=?",
                         {Variant(key)}) == 0) {
    // Reached when the update changed no row. The fallback relies on k being unique, so that a
    // second insert of the same key fails.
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
  CountFailure(NameKey(name));
  CountFailure(AddressKey());
}

// The address row stays, so a success under one name does not clear the failures counted for that
// address.
void login_guard::Succeeded(const std::string& name) {
  page().connection->Execute("delete from login_failure where k=?", {Variant(NameKey(name))});
}

}  // namespace velmora
