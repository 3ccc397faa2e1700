#include "platform/database/postgres_backend.h"

#ifdef VELMORA_HAVE_POSTGRESQL

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/database/sql_dialect.h"
#include "platform/error.h"

namespace velmora::internal {
namespace {

// Frees a libpq result on every path.
struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string TrimMessage(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Uses integer arithmetic only, so the decimal is exact. With a scale of 10000, 123456 units give
// "12.3456" and -5 gives "-0.0005"; the sign is printed separately because the whole part of -5 is
// 0 and could not carry it.
std::string MoneyText(Money m) {
  const int64_t units = m.units();
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive
  // counterpart does not fit in int64_t.
  const uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ".%04" PRIu64, units < 0 ? "-" : "",
                magnitude / static_cast<uint64_t>(Money::kScale), magnitude % static_cast<uint64_t>(Money::kScale));
  return buffer;
}

// A parameter as the text the server parses; nullopt for NULL.
std::optional<std::string> ParamText(const Variant& value, size_t index) {
  switch (value.type()) {
    case VarType::kEmpty:
    case VarType::kNull:
      return std::nullopt;
    case VarType::kBoolean:
      return *value.As<bool>() ? "1" : "0";
    case VarType::kInteger:
      return std::to_string(*value.As<int16_t>());
    case VarType::kLong:
      return std::to_string(*value.As<int32_t>());
    case VarType::kDouble: {
      char buffer[40];
      // Seventeen significant digits let a double read back as the same value.
      std::snprintf(buffer, sizeof buffer, "%.17g", *value.As<double>());
      return std::string(buffer);
    }
    case VarType::kCurrency:
      return MoneyText(*value.As<Money>());
    case VarType::kDate:
      return value.As<DateTime>()->ToSqlText();
    case VarType::kString:
      return *value.As<std::string>();
    case VarType::kObject:
    case VarType::kArray:
      break;
  }
  throw Error(err::kTypeMismatch, "Parameter " + std::to_string(index) +
                                      " is an object or an array, which a statement cannot take.");
}

Variant ReadValue(VarType type, std::string_view text) {
  switch (type) {
    case VarType::kBoolean:
      // "t"/"f" of a boolean, or a flag's number: anything but 0 is true.
      return Variant(!(text.empty() || text == "f" || text == "0"));
    case VarType::kInteger: {
      const long n = std::strtol(std::string(text).c_str(), nullptr, 10);
      // A number too large for 16 bits, such as 40000 against the limit of 32767, goes through
      // FromInt64 instead of being cut off.
      if (n >= std::numeric_limits<int16_t>::min() && n <= std::numeric_limits<int16_t>::max())
        return Variant(static_cast<int16_t>(n));
      return Variant::FromInt64(n);
    }
    case VarType::kLong:
      return Variant::FromInt64(std::strtoll(std::string(text).c_str(), nullptr, 10));
    case VarType::kDouble:
      return Variant(std::strtod(std::string(text).c_str(), nullptr));
    case VarType::kCurrency:
      if (auto m = Money::Parse(text)) return Variant(*m);
      return Variant(std::strtod(std::string(text).c_str(), nullptr));
    case VarType::kDate: {
      // Whole seconds: fractions and a zone suffix are dropped.
      std::string_view whole = text.size() > 19 ? text.substr(0, 19) : text;
      if (auto d = DateTime::Parse(whole)) return Variant(*d);
      return Variant(std::string(text));
    }
    default:
      return Variant(std::string(text));
  }
}

// Statements whose effect on the session (settings, prepared statements, cursors, temporary
// tables, listeners) a reset for the next page would not undo.
bool ChangesSession(const std::string& word, std::string_view sql) {
  static const std::unordered_set<std::string> kPlain = {
      "select", "insert", "update", "delete", "with", "values", "begin", "start", "commit", "end",
      "rollback", "savepoint", "release", "abort", "table", "explain"};
  if (word.empty() || kPlain.count(word) > 0) return false;
  // Schema changes stay in the database, not the session; a temporary object stays with the session.
  if (word == "create" || word == "drop" || word == "alter") {
    // This is a plain substring match, so "drop table template" counts as temporary too. The cost
    // is only that the connection is not reused.
    return ToUpperAscii(sql).find("TEMP") != std::string::npos;
  }
  return true;
}

}  // namespace

// The last comma splits host from port. Without a comma a colon does so only if it is the sole
// one: "db:5433" gives "db" and "5433", while an IPv6 address such as "::1" stays whole as the
// host.
ServerAddress ParseServerAddress(std::string_view server) {
  ServerAddress out;
  size_t split = server.rfind(',');
  if (split == std::string_view::npos && server.find(':') == server.rfind(':')) split = server.find(':');
  if (split == std::string_view::npos) {
    out.host = std::string(server);
  } else {
    out.host = std::string(server.substr(0, split));
    out.port = std::string(server.substr(split + 1));
  }
  auto trim = [](std::string& s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
  };
  trim(out.host);
  trim(out.port);
  return out;
}

PostgresBackend::PostgresBackend(pg_conn* conn) : conn_(conn) {}

PostgresBackend::~PostgresBackend() { PQfinish(conn_); }

std::unique_ptr<PostgresBackend> PostgresBackend::Connect(const ConnectionSettings& settings) {
  const ServerAddress address = ParseServerAddress(settings.server);
  const std::string timeout = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(kDefaultBusyWait).count());
  // The lock timeout set here matches the initial, unset busy deadline, so ApplyBusyDeadline has
  // nothing to send until a deadline is set. The ISO date style fixes the form in which ReadValue
  // gets its dates.
  const std::string options =
      "-c DateStyle=ISO,MDY -c lock_timeout=" +
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultBusyWait).count());
  // The two arrays must stay parallel and end in a null pointer. They hold bare pointers into the
  // strings above and into settings, which therefore have to live until the connect call returns.
  std::vector<const char*> keys = {"host", "dbname", "user", "connect_timeout", "client_encoding",
                                   "application_name", "options"};
  std::vector<const char*> values = {address.host.c_str(), settings.database.c_str(), settings.user.c_str(),
                                     timeout.c_str(),      "UTF8",                     "velmora",
                                     options.c_str()};
  if (!address.port.empty()) {
    keys.push_back("port");
    values.push_back(address.port.c_str());
  }
  if (!settings.password.empty()) {
    keys.push_back("password");
    values.push_back(settings.password.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 0 makes libpq take dbname literally instead of expanding it as a connection string.
  // A failed attempt still returns an object, whose message must be copied before PQfinish frees
  // it.
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
  if (conn == nullptr) throw Error(err::kDatabase, "Out of memory connecting to the database server.");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string message = TrimMessage(PQerrorMessage(conn));
    PQfinish(conn);
    throw Error(err::kDatabase, message);
  }
  return std::unique_ptr<PostgresBackend>(new PostgresBackend(conn));
}

// A null result counts as a fatal error, and the message then comes from the connection. If the
// connection itself is gone, reusable_ is cleared before the throw, so ResetForReuse will refuse
// it later.
void PostgresBackend::Check(const pg_result* result, std::string_view context) {
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  if (PQstatus(conn_) != CONNECTION_OK) reusable_ = false;
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message = primary != nullptr ? primary : TrimMessage(PQerrorMessage(conn_));
  if (state != nullptr && std::string_view(state) == "55P03") {
    message = "the database stayed locked by another connection for longer than the page may run (" + message + ")";
  }
  if (!context.empty()) message = std::string(context) + ": " + message;
  throw Error(err::kDatabase, message);
}

void PostgresBackend::RunInternal(std::string_view sql) {
  // PQexec needs a zero-terminated string, hence the copy. It accepts several statements separated
  // by semicolons, stops at the first that fails and returns only the last result, which is what
  // RunScript and BeginTransaction build on.
  Result result(PQexec(conn_, std::string(sql).c_str()));
  Check(result.get(), "");
}

void PostgresBackend::RunScript(std::string_view script) { RunInternal(script); }

bool PostgresBackend::TableHasId(const std::string& table) {
  // The list is fetched at the first INSERT that needs it and then kept for the connection. It is
  // stored only after Check passes, so a failed query is tried again next time.
  if (!id_tables_) {
    Result result(PQexec(conn_,
                         "SELECT lower(table_name) FROM information_schema.columns WHERE column_name='id' "
                         "AND table_schema=current_schema()"));
    Check(result.get(), "");
    id_tables_.emplace();
    for (int r = 0; r < PQntuples(result.get()); ++r) id_tables_->insert(PQgetvalue(result.get(), r, 0));
  }
  std::string lower = table;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return id_tables_->count(lower) > 0;
}

const PostgresBackend::Prepared& PostgresBackend::Prepare(std::string_view sql) {
  std::string key(sql);
  if (auto it = statements_.find(key); it != statements_.end()) return it->second;
  if (HoldsSecondStatement(sql)) throw Error(err::kDatabase, "Only one statement can be run at a time.");
  if (statements_.size() >= kMaxCachedStatements) {
    RunInternal("DEALLOCATE ALL");
    statements_.clear();
    stale_statements_.clear();
  }
  Prepared entry;
  if (!HasStatementText(sql)) {
    entry.empty = true;
    return statements_.emplace(std::move(key), std::move(entry)).first->second;
  }
  std::string text = RewriteForPostgres(sql, &entry.param_count);
  const std::string word = LeadingWord(sql);
  entry.resets_state = ChangesSession(word, sql);
  entry.writes = word == "insert" || word == "update" || word == "delete" || word == "with";
  if (word == "insert") {
    const std::string target = InsertTarget(sql);
    std::string upper = ToUpperAscii(text);
    if (!target.empty() && upper.find("RETURNING") == std::string::npos && TableHasId(target)) {
      size_t end = text.size();
      while (end > 0 && (text[end - 1] == ';' || std::isspace(static_cast<unsigned char>(text[end - 1])))) --end;
      text = text.substr(0, end) + " RETURNING id";
      entry.returns_id = true;
    }
  }
  if (word == "select" || word == "with") entry.source_table = SingleSourceName(sql);
  entry.query = word == "select";
  entry.name = "velmora_" + std::to_string(++statement_serial_);
  Result prepared(PQprepare(conn_, entry.name.c_str(), text.c_str(), 0, nullptr));
  Check(prepared.get(), "");
  return statements_.emplace(std::move(key), std::move(entry)).first->second;
}

std::string PostgresBackend::BusyDeadlineSetting() const {
  if (applied_deadline_ == busy_deadline_) return "";
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultBusyWait).count();
  if (busy_deadline_ != std::chrono::steady_clock::time_point{}) {
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(busy_deadline_ - std::chrono::steady_clock::now())
             .count();
    if (ms < 1) ms = 1;
  }
  return "SET lock_timeout = " + std::to_string(ms);
}

StatementResult PostgresBackend::Run(std::string_view sql, const std::vector<Variant>& params) {
  // A read-ahead serves this statement or travels with it; it is never kept past it.
  std::optional<ReadAheadQuery> ahead = std::move(read_ahead_);
  read_ahead_.reset();
  // A copy: the entry is replaced when the statement has to be prepared again.
  const Prepared entry = Prepare(sql);
  if (entry.empty) return StatementResult{};  // only white space or comments
  if (static_cast<size_t>(entry.param_count) != params.size()) {
    throw Error(err::kDatabase, "The statement has " + std::to_string(entry.param_count) + " parameter(s) but " +
                                    std::to_string(params.size()) + " value(s) were given.");
  }
  std::vector<std::optional<std::string>> texts;
  texts.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i) texts.push_back(ParamText(params[i], i + 1));
  if (ahead && ahead->answer && ahead->sql == sql && ahead->values == texts) {
    return ReadResult(entry, ahead->answer.get());  // ran with the statement before, nothing between
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
  // Readers never wait for a row lock; only statements that write can. A write that needs the
  // page's lock timeout set first sends both in one pipeline: one round trip.
  const std::string setting = entry.writes ? BusyDeadlineSetting() : std::string();
  if (entry.resets_state) {
    reusable_ = false;
    session_changed_ = true;
  }
  Result rows;
  if (ahead && !ahead->answer && entry.query && ahead->sql != sql && !InTransaction()) {
    read_ahead_ = std::move(ahead);
    rows.reset(RunWithReadAhead(entry, values));
  } else {
    rows.reset(Execute(entry, setting, values));
  }
  if (IsStalePlan(rows.get())) {
    // A schema change (ALTER or DROP and CREATE of a table the statement reads) changed the columns
    // the prepared statement returns. The server refuses it before running anything, so outside a
    // transaction it is prepared again and run once more; inside one the transaction has failed,
    // and the next use prepares it again.
    const bool again = !InTransaction();
    ForgetStatement(std::string(sql));
    if (again) {
      const Prepared& fresh = Prepare(sql);
      rows.reset(Execute(fresh, entry.writes ? BusyDeadlineSetting() : std::string(), values));
    }
  }
  const ExecStatusType status = rows ? PQresultStatus(rows.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) DropReadAhead();
  Check(rows.get(), "");
  return ReadResult(entry, rows.get());
}

StatementResult PostgresBackend::ReadResult(const Prepared& entry, const pg_result* rows) {
  StatementResult result;
  const int columns = PQnfields(rows);
  const int count = PQntuples(rows);
  if (entry.returns_id) {
    if (count > 0 && !PQgetisnull(rows, count - 1, 0)) {
      result.last_insert_id = std::strtoll(PQgetvalue(rows, count - 1, 0), nullptr, 10);
    }
  } else if (columns > 0) {
    result.returns_rows = true;
    result.rows.columns.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      result.rows.columns.emplace_back(PQfname(rows, c));
      result.rows.column_types.push_back(
          PostgresColumnVarType(PQftype(rows, c), PQfmod(rows, c), result.rows.columns.back()));
    }
    result.rows.source_table = entry.source_table;
    result.rows.rows.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
      std::vector<Variant> row;
      row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(rows, r, c)) {
          row.push_back(Variant::Null());
        } else {
          row.push_back(ReadValue(result.rows.column_types[static_cast<size_t>(c)],
                                  std::string_view(PQgetvalue(rows, r, c), static_cast<size_t>(PQgetlength(rows, r, c)))));
        }
      }
      result.rows.rows.push_back(std::move(row));
    }
  }
  const char* affected = PQcmdTuples(const_cast<pg_result*>(rows));
  if (entry.writes && affected != nullptr && *affected != '\0') {
    result.rows_affected = std::strtoll(affected, nullptr, 10);
  }
  return result;
}

void PostgresBackend::ReadAhead(std::string_view sql, const std::vector<Variant>& params) {
  read_ahead_.reset();
  if (InTransaction()) return;
  ReadAheadQuery ahead;
  ahead.sql = std::string(sql);
  try {
    for (size_t i = 0; i < params.size(); ++i) ahead.values.push_back(ParamText(params[i], i + 1));
  } catch (const Error&) {
    return;  // a value no statement takes: the query itself will say so when it runs
  }
  read_ahead_ = std::move(ahead);
}

void PostgresBackend::DropReadAhead() { read_ahead_.reset(); }

pg_result* PostgresBackend::RunWithReadAhead(const Prepared& entry, const std::vector<const char*>& values) {
  ReadAheadQuery& ahead = *read_ahead_;
  // Preparing it must not push the first statement out of the cache; a query that cannot be
  // prepared is left to fail when the page runs it.
  const bool known = statements_.count(ahead.sql) > 0;
  std::string name;
  if (known || statements_.size() + 1 < kMaxCachedStatements) {
    try {
      const Prepared& second = Prepare(ahead.sql);
      if (second.query && static_cast<size_t>(second.param_count) == ahead.values.size()) name = second.name;
    } catch (const Error&) {
    }
  }
  if (name.empty()) {
    DropReadAhead();
    return Execute(entry, "", values);
  }
  std::vector<const char*> ahead_values;
  ahead_values.reserve(ahead.values.size());
  for (const auto& t : ahead.values) ahead_values.push_back(t ? t->c_str() : nullptr);
  if (PQenterPipelineMode(conn_) != 1 ||
      PQsendQueryPrepared(conn_, entry.name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                          nullptr, 0) != 1 ||
      PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(ahead_values.size()), ahead_values.data(), nullptr,
                          nullptr, 0) != 1 ||
      PQpipelineSync(conn_) != 1) {
    reusable_ = false;
    const std::string message = TrimMessage(PQerrorMessage(conn_));
    PQexitPipelineMode(conn_);
    DropReadAhead();
    throw Error(err::kDatabase, message);
  }
  auto take = [this] {
    Result result(PQgetResult(conn_));
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);  // the end of the statement's results
    return result;
  };
  Result first = take();
  Result second = take();  // PGRES_PIPELINE_ABORTED when the first failed
  // Up to the sync, which ends the pipeline.
  for (PGresult* next = PQgetResult(conn_); next != nullptr; next = PQgetResult(conn_)) {
    const bool sync = PQresultStatus(next) == PGRES_PIPELINE_SYNC;
    PQclear(next);
    if (sync) break;
  }
  PQexitPipelineMode(conn_);
  if (second && PQresultStatus(second.get()) == PGRES_TUPLES_OK) {
    ahead.answer = decltype(ahead.answer)(second.release(), &PQclear);
  } else {
    DropReadAhead();
  }
  return first.release();
}

pg_result* PostgresBackend::Execute(const Prepared& entry, const std::string& setting,
                                    const std::vector<const char*>& values) {
  if (!setting.empty()) return RunAfterSetting(setting, entry.name, values);
  return PQexecPrepared(conn_, entry.name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                        nullptr, 0);
}

bool PostgresBackend::IsStalePlan(const pg_result* result) {
  if (result == nullptr || PQresultStatus(result) != PGRES_FATAL_ERROR) return false;
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  return state != nullptr && std::string_view(state) == "0A000" && primary != nullptr &&
         std::string_view(primary).starts_with("cached plan must not change result type");
}

void PostgresBackend::ForgetStatement(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) return;
  stale_statements_.push_back(std::move(it->second.name));
  statements_.erase(it);
  DropStaleStatements();
}

void PostgresBackend::DropStaleStatements() {
  // A failed transaction refuses every statement until it ends: they are dropped after it.
  if (InTransaction() || stale_statements_.empty()) return;
  std::string drop;
  for (const std::string& name : stale_statements_) drop += "DEALLOCATE " + name + "; ";
  stale_statements_.clear();
  Result result(PQexec(conn_, drop.c_str()));
  if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) reusable_ = false;
}

void PostgresBackend::BeginTransaction() {
  if (InTransaction()) throw Error(err::kDatabase, "A transaction is already open on this connection.");
  DropReadAhead();
  // The lock timeout travels with the BEGIN, in the same round trip.
  const std::string setting = BusyDeadlineSetting();
  RunInternal((setting.empty() ? "" : setting + "; ") + "BEGIN; SELECT pg_advisory_xact_lock(" +
              std::to_string(kTransactionLockKey) + ")");
  applied_deadline_ = busy_deadline_;
}

pg_result* PostgresBackend::RunAfterSetting(const std::string& setting, const std::string& name,
                                                                 const std::vector<const char*>& values) {
  // Extended protocol in a pipeline: the SET, the prepared statement and a sync go out together.
  if (PQenterPipelineMode(conn_) != 1 ||
      PQsendQueryParams(conn_, setting.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 ||
      PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                          0) != 1 ||
      PQpipelineSync(conn_) != 1) {
    // Nothing was answered yet: the pipeline is left as the server never saw it.
    reusable_ = false;
    const std::string message = TrimMessage(PQerrorMessage(conn_));
    PQexitPipelineMode(conn_);
    throw Error(err::kDatabase, message);
  }
  Result set(PQgetResult(conn_));
  while (PGresult* more = PQgetResult(conn_)) PQclear(more);  // the end of the SET's results
  Result rows(PQgetResult(conn_));
  while (PGresult* more = PQgetResult(conn_)) PQclear(more);  // the end of the statement's results
  // Up to the sync, which ends the pipeline.
  for (PGresult* next = PQgetResult(conn_); next != nullptr; next = PQgetResult(conn_)) {
    const bool sync = PQresultStatus(next) == PGRES_PIPELINE_SYNC;
    PQclear(next);
    if (sync) break;
  }
  PQexitPipelineMode(conn_);
  Check(set.get(), "");
  // Outside a transaction the two ran as one: a statement that failed took the SET back with it.
  const ExecStatusType status = rows ? PQresultStatus(rows.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) applied_deadline_ = busy_deadline_;
  return rows.release();
}

void PostgresBackend::Commit() {
  if (!InTransaction()) throw Error(err::kDatabase, "No transaction is open on this connection.");
  const bool failed = PQtransactionStatus(conn_) == PQTRANS_INERROR;
  try {
    RunInternal("COMMIT");
  } catch (const Error& e) {
    // The server answers a COMMIT it refused (a deferred check) on a working connection, having
    // rolled back; without an answer the commit may have happened before the link broke.
    if (PQstatus(conn_) == CONNECTION_OK) throw;
    throw Error(err::kCommitOutcomeUnknown,
                "The connection to the database server was lost during the commit; whether the transaction "
                "was committed is not known (" + e.description() + ")");
  }
  if (failed) {
    throw Error(err::kDatabase, "The transaction was rolled back: a statement in it failed.");
  }
}

void PostgresBackend::Rollback() {
  DropReadAhead();
  if (!InTransaction()) return;
  RunInternal("ROLLBACK");
}

// libpq keeps this state locally, so asking costs no round trip. A failed transaction still counts
// as open, which lets Rollback end it; on a broken connection the state is unknown and the answer
// is false.
bool PostgresBackend::InTransaction() const {
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool PostgresBackend::ResetForReuse() {
  if (!reusable_ || PQstatus(conn_) != CONNECTION_OK) return false;
  if (InTransaction()) {
    try {
      Rollback();
    } catch (const Error&) {
      return false;
    }
  }
  if (InTransaction()) return false;
  DropReadAhead();
  DropStaleStatements();
  busy_deadline_ = {};
  return true;
}

bool PostgresBackend::IsAlive() {
  if (PQstatus(conn_) != CONNECTION_OK) return false;
  const int socket = PQsocket(conn_);
  if (socket < 0) return false;
  pollfd waiting{socket, POLLIN, 0};
  const int ready = ::poll(&waiting, 1, 0);
  return ready == 0;
}

bool PostgresBackend::MayReconnect() const { return PQstatus(conn_) != CONNECTION_OK && !session_changed_; }

SourceInfo PostgresBackend::DescribeSource(std::string_view name) {
  SourceInfo info;
  // The name is matched without regard to case, and the catalog's own spelling is returned for use
  // in quoted identifiers. No match leaves exists at its initial value.
  StatementResult found = Run(
      "SELECT c.oid::bigint, c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v') AND lower(c.relname) = lower(?)",
      {Variant(name)});
  if (found.rows.rows.empty()) return info;
  info.exists = true;
  info.name = found.rows.rows[0][1].TextOrEmpty();
  info.is_view = found.rows.rows[0][2].TextOrEmpty() == "v";
  // Positive attnum values leave out system columns such as ctid, and dropped columns keep a
  // catalog entry that has to be skipped.
  StatementResult columns = Run(
      "SELECT attname FROM pg_attribute WHERE attrelid = ?::oid AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
      {Variant(found.rows.rows[0][0].ToText())});
  bool has_id = false;
  for (const auto& row : columns.rows.rows) {
    info.columns.push_back(row[0].TextOrEmpty());
    if (EqualsIgnoreCase(info.columns.back(), "id")) has_id = true;
  }
  // A table's row is found by its id, else by its physical place; a view's by its id column only.
  if (has_id) {
    info.key_expression = QuoteIdentifier("id");
  } else if (!info.is_view) {
    info.key_expression = "ctid";
  }
  return info;
}

}  // namespace velmora::internal

#else  // without libpq: only the address parsing; Connection refuses server databases.

namespace velmora::internal {

ServerAddress ParseServerAddress(std::string_view server) { return {std::string(server), ""}; }

}  // namespace velmora::internal

#endif
