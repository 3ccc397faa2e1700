// DatabaseSessionStore: sessions kept in the installation's database (the table web_session), so
// that a restarted server keeps them and every host on the same database continues them.
//
//   DatabaseSessionStore store(installation, std::chrono::minutes(20));
//   auto s = store.Find(cookie_id);   // see SessionStore
//
// A row holds the SHA-256 of the session id (never the id itself, so the table gives no one a way
// into a session), the SessionID number, the values (session_values.h), the request token, the
// name the session logged in with, and its times: created, last seen, expires (last seen plus the
// idle timeout). Every time is the database's clock, so hosts whose clocks differ agree on expiry.
// Ended sessions are removed with the login registry row ("online") of the name they logged in with,
// unless another live session logged in with that name, so "one session only" never locks a member
// out once the session is gone. No background work: Find, Add and Keep sweep the expired rows
// within a request, at most once a minute per store.
// Writes: Keep leaves the row alone when the request changed nothing (values, request token, login
// name as Find read them) and the row's expiry was pushed on less than the slack ago, the smaller
// of a minute and a tenth of the idle timeout (none below ten seconds): a session's steady requests
// cost one row write a minute, not one each. So an idle session ends between the timeout less the
// slack and the timeout after its last request (20 minutes: after 19 to 20), and a session with a
// request more often than that never ends. Any change is written at once.
// The database is the one the web root's conn.asp names, reached through the host's connection
// pool; the writes count as relaxed (write_durability.h): a power loss may lose the last session
// changes, never a booking.
// Thread-safety: every operation may be called from several threads; each uses its own connection.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/database/connection.h"
#include "platform/installation.h"
#include "server/sessions/session_store.h"
#include "server/installation/site_connection.h"

namespace velmora {

class DatabaseSessionStore : public SessionStore {
 public:
  DatabaseSessionStore(const Installation& installation, Clock::duration idle_timeout,
                       std::shared_ptr<ConnectionPool> pool = nullptr);

  std::shared_ptr<Session> Find(std::string_view id) override;
  void Add(const std::shared_ptr<Session>& session) override;
  void Keep(const std::shared_ptr<Session>& session) override;
  void End(std::string_view id) override;
  void Forget(std::string_view id) override;
  void Sweep() override;
  size_t size() const override;
  std::string Unreachable() const override;
  void AdvanceClockForTesting(Clock::duration by) override;

 private:
  // A session row as Find read it, kept from a request's Find to its Keep.
  struct StoredRow {
    std::string values;
    std::string request_token;
    std::string login_name;
    Clock::time_point fresh_until;  // until then the row's expiry is within the slack of a fresh one
    int holders = 1;  // requests of the session between their Find and their Keep (they may overlap)
  };
  std::optional<StoredRow> TakeStoredRow(const std::string& id_hash);
  std::unique_ptr<Connection> Open() const;
  void MaybeSweep(Connection& db);
  void SweepWith(Connection& db);
  void EndWith(Connection& db, const std::string& id_hash);
  Clock::time_point Now() const;  // the steady clock, moved by the tests' offset
  Variant Offset() const;
  Variant IdleSeconds() const;

  DatabaseConfig config_;
  int64_t idle_seconds_;
  int64_t slack_seconds_;
  mutable SiteConnection site_;
  std::mutex sweep_mutex_;
  Clock::time_point last_sweep_;
  std::atomic<int64_t> offset_seconds_{0};
  std::mutex stored_mutex_;
  std::unordered_map<std::string, StoredRow> stored_;  // by id hash
};

// The hex SHA-256 of a session id: the form in which the database keeps it.
std::string SessionIdHash(std::string_view id);

}  // namespace velmora
