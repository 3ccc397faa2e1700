/*
 * Stores each session as a row of web_session keyed by the hash of its id, and rebuilds a Session
 * object from that row in Find. Row expiry is computed in SQL from the database clock, while the
 * steady clock here only paces sweeps and the write-saving check. Find may leave a copy of what it
 * read in stored_; Keep takes it back and skips the update when nothing changed and the expiry is
 * recent enough. Ending a session also clears the online row of its login name, unless another
 * live session has that name.
 */
#include "server/sessions/database_session_store.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/error.h"
#include "server/sessions/session_values.h"

namespace velmora {
namespace {

constexpr auto kSweepInterval = std::chrono::seconds(60);
constexpr auto kMaxRefreshSlack = std::chrono::seconds(60);

}  // namespace

// The database clock, moved by the offset tests set: each use binds one Offset() parameter.
#define VELMORA_SESSION_NOW "dateadd(s, ?, getdate())"

std::string SessionIdHash(std::string_view id) {
  // sodium_init returns 1 when the library is already initialized, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(id.data()), id.size());
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (unsigned char c : digest) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The slack is computed from idle_seconds_, so that member must stay declared before
// slack_seconds_. A timeout under one second counts as 1. For 20 minutes, 1200 / 10 = 120 is
// capped to 60; for 5 minutes the slack is 30; under 10 seconds integer division gives 0, so Find
// remembers no row and Keep writes each time.
DatabaseSessionStore::DatabaseSessionStore(const Installation& installation, Clock::duration idle_timeout,
                                           std::shared_ptr<ConnectionPool> pool)
    : config_(installation.data_dir, installation.db_user, installation.db_password, std::move(pool)),
      idle_seconds_(std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(idle_timeout).count())),
      slack_seconds_(std::min<int64_t>(kMaxRefreshSlack.count(), idle_seconds_ / 10)),
      site_(installation.web_root),
      last_sweep_(Clock::now()) {}

std::unique_ptr<Connection> DatabaseSessionStore::Open() const {
  auto db = std::make_unique<Connection>(config_);
  db->Open(site_.ConnectionString());
  return db;
}

SessionStore::Clock::time_point DatabaseSessionStore::Now() const {
  return Clock::now() + std::chrono::seconds(offset_seconds_.load());
}

Variant DatabaseSessionStore::Offset() const { return Variant::FromInt64(offset_seconds_.load()); }
Variant DatabaseSessionStore::IdleSeconds() const { return Variant::FromInt64(idle_seconds_); }

std::shared_ptr<Session> DatabaseSessionStore::Find(std::string_view id) {
  if (!IsSessionId(id)) return nullptr;
  auto db = Open();
  MaybeSweep(*db);
  const std::string hash = SessionIdHash(id);
  // Parameters bind in textual order: the two clock offsets come before the hash. The expiry test
  // is strict, so a row whose expires equals the current time is still live.
  QueryResult found = db->Select(
      "select session_number, vals, request_token, login_name, "
      "case when expires < " VELMORA_SESSION_NOW " then 1 else 0 end as expired, "
      "datediff(s, last_seen, " VELMORA_SESSION_NOW ") as age "
      "from web_session where id_hash=?",
      {Offset(), Offset(), Variant(hash)});
  if (found.rows.empty()) return nullptr;
  const std::vector<Variant>& row = found.rows.front();
  if (row[4].ToLong() != 0) {
    EndWith(*db, hash);
    return nullptr;
  }
  auto session = std::make_shared<Session>(std::string(id), row[0].ToLong());
  std::string values = row[1].TextOrEmpty();
  for (auto& [key, value] : ReadSessionValues(values)) session->Set(key, std::move(value));
  session->RestoreRequestToken(row[2].TextOrEmpty());
  session->set_login_name(row[3].TextOrEmpty());
  // What the row holds now, and until when leaving it as it is keeps the session's expiry within
  // the slack: Keep compares against it.
  const int64_t age = std::max<int64_t>(0, row[5].ToLong());
  // With a slack of 60 and a row last seen 20 seconds ago, fresh_until lies 40 seconds ahead. At
  // an age of 60 or more this Find remembers nothing, and a Keep that finds no copy writes the
  // row.
  if (age < slack_seconds_) {
    StoredRow stored{std::move(values), row[2].TextOrEmpty(), row[3].TextOrEmpty(),
                     Now() + std::chrono::seconds(slack_seconds_ - age)};
    std::lock_guard<std::mutex> lock(stored_mutex_);
    // try_emplace gets a copy, so stored is still intact for the overwrite below when the hash is
    // already present.
    auto [it, inserted] = stored_.try_emplace(hash, stored);
    if (!inserted) {
      // Another request of the session holds the row as well (requests that only read it run side
      // by side): the row as read now, for both.
      stored.holders = it->second.holders + 1;
      it->second = std::move(stored);
    }
  }
  return session;
}

void DatabaseSessionStore::Add(const std::shared_ptr<Session>& session) {
  const std::string values = WriteSessionValues(session->Contents());
  auto db = Open();
  MaybeSweep(*db);
  // The parameters follow the placeholders: five values, one offset each for created and
  // last_seen, then for expires the idle seconds before the offset, since the outer dateadd's
  // placeholder comes first.
  db->Execute(
      "insert into web_session (id_hash, session_number, login_name, request_token, vals, created, last_seen, expires) "
      "values (?, ?, ?, ?, ?, " VELMORA_SESSION_NOW ", " VELMORA_SESSION_NOW ", dateadd(s, ?, " VELMORA_SESSION_NOW "))",
      {Variant(SessionIdHash(session->id())), Variant(session->number()), Variant(session->login_name()),
       Variant(session->KnownRequestToken()), Variant(values), Offset(), Offset(), IdleSeconds(), Offset()});
}

void DatabaseSessionStore::Keep(const std::shared_ptr<Session>& session) {
  const std::string values = WriteSessionValues(session->Contents());
  const std::string token = session->KnownRequestToken();
  const std::string hash = SessionIdHash(session->id());
  // Taken even if the row is written below, so that this request stops counting as a holder.
  std::optional<StoredRow> stored = TakeStoredRow(hash);
  // Nothing changed and the row's expiry was pushed on less than the slack ago: the row stays.
  if (stored && stored->values == values && stored->request_token == token &&
      stored->login_name == session->login_name() && Now() < stored->fresh_until) {
    return;
  }
  auto db = Open();
  MaybeSweep(*db);
  // A row that is gone was ended meanwhile (a logout in a request of another host): it stays gone.
  db->Execute(
      "update web_session set vals=?, request_token=?, login_name=?, last_seen=" VELMORA_SESSION_NOW
      ", expires=dateadd(s, ?, " VELMORA_SESSION_NOW ") where id_hash=?",
      {Variant(values), Variant(token), Variant(session->login_name()), Offset(), IdleSeconds(), Offset(),
       Variant(hash)});
}

std::optional<DatabaseSessionStore::StoredRow> DatabaseSessionStore::TakeStoredRow(
    const std::string& id_hash) {
  std::lock_guard<std::mutex> lock(stored_mutex_);
  auto it = stored_.find(id_hash);
  if (it == stored_.end()) return std::nullopt;
  // Other requests still holding the row need it for their own Keep, so this one gets a copy; the
  // last holder moves it out and erases the entry. With two holders, the first call leaves 1 and
  // the second 0.
  if (--it->second.holders > 0) return it->second;
  StoredRow row = std::move(it->second);
  stored_.erase(it);
  return row;
}

void DatabaseSessionStore::End(std::string_view id) {
  if (!IsSessionId(id)) return;
  auto db = Open();
  EndWith(*db, SessionIdHash(id));
}

void DatabaseSessionStore::EndWith(Connection& db, const std::string& id_hash) {
  TakeStoredRow(id_hash);
  // The name must be read before the delete, as it comes from the row being removed.
  Variant name = db.Scalar("select login_name from web_session where id_hash=?", {Variant(id_hash)});
  db.Execute("delete from web_session where id_hash=?", {Variant(id_hash)});
  if (name.TextOrEmpty().empty()) return;
  // The session is gone first, so that it no longer counts as a live session of its name.
  db.Execute(
      "delete from online where username=? and not exists "
      "(select 1 from web_session where online.username=web_session.login_name and expires >= " VELMORA_SESSION_NOW ")",
      {name, Offset()});
}

// Unlike End, this leaves the online row untouched, even if no other session has its login name.
void DatabaseSessionStore::Forget(std::string_view id) {
  if (!IsSessionId(id)) return;
  const std::string hash = SessionIdHash(id);
  TakeStoredRow(hash);
  auto db = Open();
  db->Execute("delete from web_session where id_hash=?", {Variant(hash)});
}

void DatabaseSessionStore::Sweep() {
  auto db = Open();
  {
    std::lock_guard<std::mutex> lock(sweep_mutex_);
    last_sweep_ = Now();
  }
  SweepWith(*db);
}

// The time is stamped under the lock before the sweep runs, so requests arriving together start
// one sweep between them, and the lock is not held during the database work.
void DatabaseSessionStore::MaybeSweep(Connection& db) {
  {
    std::lock_guard<std::mutex> lock(sweep_mutex_);
    const Clock::time_point now = Now();
    if (now - last_sweep_ < kSweepInterval) return;
    last_sweep_ = now;
  }
  SweepWith(db);
}

void DatabaseSessionStore::SweepWith(Connection& db) {
  {
    // Rows remembered for a Keep that never came (a request that failed before its end).
    std::lock_guard<std::mutex> lock(stored_mutex_);
    // Past fresh_until a copy can no longer spare a write, so dropping it loses nothing.
    std::erase_if(stored_, [now = Now()](const auto& entry) { return entry.second.fresh_until <= now; });
  }
  // The registry rows first, while the expired sessions still name them.
  db.Execute(
      "delete from online where username in "
      "(select login_name from web_session where expires < " VELMORA_SESSION_NOW ") and not exists "
      "(select 1 from web_session where online.username=web_session.login_name and expires >= " VELMORA_SESSION_NOW ")",
      {Offset(), Offset()});
  db.Execute("delete from web_session where expires < " VELMORA_SESSION_NOW, {Offset()});
}

size_t DatabaseSessionStore::size() const {
  auto db = Open();
  return static_cast<size_t>(db->Scalar("select count(*) from web_session").ToLong());
}

std::string DatabaseSessionStore::Unreachable() const {
  try {
    DatabaseConfig unpooled = config_;
    unpooled.pool = nullptr;
    Connection db(unpooled);
    db.Open(site_.ConnectionString());
    // The condition 1 = 0 matches no rows, so there is nothing to count, yet the statement still
    // has to resolve the table.
    db.Scalar("select count(*) from web_session where 1 = 0");
    return {};
  } catch (const Error& e) {
    return e.description().empty() ? std::string("the database does not answer") : e.description();
  } catch (const std::exception& e) {
    return e.what();
  }
}

void DatabaseSessionStore::AdvanceClockForTesting(Clock::duration by) {
  // Cut to whole seconds, the unit the SQL offset uses: 1500 ms moves the clock by 1.
  offset_seconds_ += std::chrono::duration_cast<std::chrono::seconds>(by).count();
}

#undef VELMORA_SESSION_NOW

}  // namespace velmora
