#include "platform/database/connection.h"

#include <sodium.h>
#include <unistd.h>

#include "platform/database/connection_pool.h"
#include "platform/database/connection_string.h"
#include "platform/database/database_backend.h"
#include "platform/database/postgres_backend.h"
#include "platform/database/recordset.h"
#include "platform/database/sql_dialect.h"
#include "platform/database/sqlite_backend.h"
#include "platform/error.h"

namespace velmora {
namespace {

constexpr const char* kNoServerMessage =
    "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied.";
constexpr int32_t kStateClosed = 0;
constexpr int32_t kStateOpen = 1;

// Compares secrets in time that does not depend on where they differ.
bool SecretEquals(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

// The statement parameters of a late-bound call: the first array among the arguments after the text.
std::vector<Variant> ParamsOf(const Args& args, size_t first) {
  for (size_t i = first; i < args.size(); ++i) {
    if (args[i].IsArray()) return args[i].Array();
  }
  return {};
}

// The database file the settings select, after checking the login.
std::filesystem::path DatabaseFile(const DatabaseConfig& config, const internal::ConnectionSettings& settings) {
  if (!config.user.empty() &&
      !(EqualsIgnoreCase(settings.user, config.user) && SecretEquals(settings.password, config.password))) {
    throw Error(err::kDatabase, "Login failed for user '" + settings.user + "'.");
  }
  if (settings.database.empty()) {
    throw Error(err::kDatabase,
                "No database is named in the connection string (Initial Catalog or database).");
  }
  if (!internal::IsPlainDatabaseName(settings.database)) {
    throw Error(err::kDatabase,
                "Cannot open database \"" + settings.database +
                    "\" requested by the login. A database name may hold only letters, digits, "
                    "\"_\", \"-\" and \".\".");
  }
  const std::filesystem::path file = config.data_dir / (settings.database + ".db");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw Error(err::kDatabase, "Cannot open database \"" + settings.database +
                                    "\" requested by the login. The login failed.");
  }
  return file;
}

}  // namespace

Connection::Connection(DatabaseConfig config) : config_(std::move(config)) {}

Connection::~Connection() { Close(); }

void Connection::Open(std::string_view connection_string) {
  Close();
  OpenWith(internal::ParseConnectionString(connection_string));
}

namespace {

// The pool key of a server database: its address, database and login. The password is part of the
// key (as a hash, so that it never stands in the key's text): a page giving another password never
// receives a connection that a different login opened. The process id is part of it too: a process
// forked from the server's never takes up a connection of its parent, whose socket they would share.
std::string ServerPoolKey(const internal::ConnectionSettings& settings) {
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(settings.password.data()),
                     settings.password.size(), nullptr, 0);
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  const internal::ServerAddress address = internal::ParseServerAddress(settings.server);
  return "postgresql:" + address.host + "," + address.port + "/" + settings.database + "?user=" + settings.user +
         "&password-hash=" + hex + "&pid=" + std::to_string(::getpid());
}

#ifdef VELMORA_HAVE_POSTGRESQL
// A new connection to the server database; the server's reason follows the message a page shows for
// each kind of refusal.
std::unique_ptr<internal::DatabaseBackend> ConnectServer(const internal::ConnectionSettings& settings) {
  try {
    return internal::PostgresBackend::Connect(settings);
  } catch (const Error& e) {
    const std::string& reason = e.description();
    std::string message = kNoServerMessage;
    if (reason.find("authentication failed") != std::string::npos ||
        reason.find("no password supplied") != std::string::npos ||
        (reason.find("role \"") != std::string::npos && reason.find("does not exist") != std::string::npos)) {
      message = "Login failed for user '" + settings.user + "'.";
    } else if (reason.find("database \"") != std::string::npos && reason.find("does not exist") != std::string::npos) {
      message = "Cannot open database \"" + settings.database + "\" requested by the login. The login failed.";
    }
    throw Error(err::kDatabase, message + " (" + reason + ")");
  }
}
#endif

void OpenServerDatabase(const DatabaseConfig& config, const internal::ConnectionSettings& settings,
                        std::unique_ptr<internal::DatabaseBackend>* backend, std::string* key) {
#ifdef VELMORA_HAVE_POSTGRESQL
  if (settings.database.empty()) {
    throw Error(err::kDatabase,
                "No database is named in the connection string (Initial Catalog or database).");
  }
  if (internal::ParseServerAddress(settings.server).host.empty()) throw Error(err::kDatabase, kNoServerMessage);
  std::string pool_key = ServerPoolKey(settings);
  auto open = [&settings]() { return ConnectServer(settings); };
  *backend = config.pool ? config.pool->Take(pool_key, open) : open();
  *key = std::move(pool_key);
#else
  (void)config;
  (void)settings;
  (void)backend;
  (void)key;
  throw Error(err::kDatabase, kNoServerMessage);
#endif
}

}  // namespace

void Connection::OpenWith(const internal::ConnectionSettings& settings) {
  Close();
  reconnected_ = false;
  if (!internal::IsEmbeddedServer(settings.server)) {
    std::string key;
    OpenServerDatabase(config_, settings, &backend_, &key);
    backend_->SetBusyDeadline(config_.busy_deadline);
    backend_->SetPageSnapshot(config_.page_snapshot);
    pool_key_ = std::move(key);
    server_settings_ = settings;
    return;
  }
  const std::filesystem::path file = DatabaseFile(config_, settings);
  auto open = [&file]() -> std::unique_ptr<internal::DatabaseBackend> {
    return internal::SqliteBackend::OpenExisting(file);
  };
  std::string key = "sqlite:" + file.string();
  backend_ = config_.pool ? config_.pool->Take(key, open) : open();
  backend_->SetBusyDeadline(config_.busy_deadline);
  backend_->SetPageSnapshot(config_.page_snapshot);
  pool_key_ = std::move(key);
}

bool Connection::IsOpen() const { return backend_ != nullptr; }

void Connection::Close() {
  if (!backend_) return;
  if (config_.pool) {
    config_.pool->Give(pool_key_, std::move(backend_));
  } else {
    backend_.reset();
  }
}

internal::DatabaseBackend& Connection::backend() {
  if (!backend_) throw Error(err::kOperationOnClosed, "Operation is not allowed when the object is closed.");
  return *backend_;
}

bool Connection::Reconnect() {
#ifdef VELMORA_HAVE_POSTGRESQL
  if (reconnected_ || !backend_ || !backend_->MayReconnect()) return false;
  reconnected_ = true;
  backend_.reset();  // the broken one is never given back to the pool
  backend_ = ConnectServer(server_settings_);
  backend_->SetBusyDeadline(config_.busy_deadline);
  backend_->SetPageSnapshot(config_.page_snapshot);
  return true;
#else
  return false;
#endif
}

internal::StatementResult Connection::Run(std::string_view sql, const std::vector<Variant>& params) {
  internal::DatabaseBackend& db = backend();
  const bool in_transaction = db.InTransaction();
  try {
    return db.Run(sql, params);
  } catch (const Error&) {
    // Only a query outside a transaction is run again: it changed nothing, and nothing of a
    // transaction is lost with the old connection. A write whose answer was lost may have been done.
    if (in_transaction || internal::LeadingWord(sql) != "select" || !Reconnect()) throw;
  }
  return backend_->Run(sql, params);
}

void Connection::ReadAhead(std::string_view sql, const std::vector<Variant>& params) {
  if (backend_) backend_->ReadAhead(sql, params);
}

int64_t Connection::Execute(std::string_view sql, const std::vector<Variant>& params) {
  return Run(sql, params).rows_affected;
}

std::shared_ptr<Recordset> Connection::Query(std::string_view sql, const std::vector<Variant>& params) {
  return std::make_shared<Recordset>(Select(sql, params));
}

QueryResult Connection::Select(std::string_view sql, const std::vector<Variant>& params) {
  return std::move(Run(sql, params).rows);
}

Variant Connection::Scalar(std::string_view sql, const std::vector<Variant>& params) {
  QueryResult result = Select(sql, params);
  if (result.rows.empty() || result.rows[0].empty()) return Variant();
  return std::move(result.rows[0][0]);
}

void Connection::BeginTransaction() {
  try {
    backend().BeginTransaction();
  } catch (const Error&) {
    // Nothing of the transaction has been done yet: it begins again on a fresh connection.
    if (!Reconnect()) throw;
    backend_->BeginTransaction();
  }
}

void Connection::Commit() { backend().Commit(); }

void Connection::Rollback() {
  if (backend_) backend_->Rollback();
}

void Connection::EndSnapshot() {
  if (backend_) backend_->EndSnapshot();
}

Variant Connection::Invoke(std::string_view name, Args& args) {
  if (EqualsIgnoreCase(name, "Open")) {
    internal::ConnectionSettings settings = internal::ParseConnectionString(Arg(args, 0).ToText());
    // Open(string, user, password, options): a user or password given takes the place of the string's.
    if (args.size() > 1 && !args[1].TextOrEmpty().empty()) settings.user = args[1].ToText();
    if (args.size() > 2 && !args[2].TextOrEmpty().empty()) settings.password = args[2].ToText();
    OpenWith(settings);
    return Variant();
  }
  if (EqualsIgnoreCase(name, "Close")) {
    Close();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "Execute")) {
    const std::string sql = Arg(args, 0).ToText();
    internal::StatementResult result = Run(sql, ParamsOf(args, 1));
    // Execute(sql, recordsAffected, options): the second argument receives the count.
    if (args.size() > 1 && !args[1].IsArray() && !args[1].IsObject()) {
      args[1] = Variant::FromInt64(result.rows_affected);
    }
    if (!result.returns_rows) return Variant();
    return Variant(std::shared_ptr<Dispatch>(std::make_shared<Recordset>(std::move(result.rows))));
  }
  if (EqualsIgnoreCase(name, "BeginTrans")) {
    BeginTransaction();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "CommitTrans")) {
    Commit();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "RollbackTrans")) {
    Rollback();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "State") && args.empty()) return GetProperty(name);
  ThrowUnknown(name);
}

Variant Connection::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "State")) return Variant(IsOpen() ? kStateOpen : kStateClosed);
  return Dispatch::GetProperty(name);
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    connection_.Rollback();
  } catch (const Error&) {
    // A failing rollback leaves SQLite to roll back when the connection closes.
  }
}

void Transaction::Commit() {
  connection_.Commit();
  done_ = true;
}

}  // namespace velmora
