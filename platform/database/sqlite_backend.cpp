/*
 * Runs statements on one SQLite connection and turns what comes back into Variant rows. In Run,
 * Prepare rewrites the text and keeps the compiled statement, Bind sets the values, stepping
 * yields the rows, and ReadColumn picks the Variant type from the declared column type and the
 * stored value. Dates are kept as text and money as whole units; registered functions and
 * temporary triggers bring date text into one form. While statements are prepared or run, SQLite
 * calls back into BusyWait, AfterCommit and Authorize, which share the deadline, checkpoint and
 * reuse fields with the rest. Configure comes before other use, ResetForReuse between two pages.
 */
#include "platform/database/sqlite_backend.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <thread>
#include <limits>
#include <optional>
#include <string>

#include "platform/database/sql_dialect.h"
#include "platform/error.h"

namespace velmora::internal {
namespace {

constexpr const char* kBadDateMessage =
    "Conversion failed when converting date and/or time from character string.";

// Resets a kept statement on every path out of a run, so that it holds no lock and no row.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~StatementReset() {
    // The reset ends the run and gives up its read lock. It leaves the bound values in place, so
    // they are cleared separately; otherwise the next run of this kept statement would start with
    // the old ones.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

// The character after the word must not be a letter or digit: "BEGIN;" and "begin immediate" match
// "begin", "beginning" does not.
bool StartsWithWordIgnoreCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size() || !EqualsIgnoreCase(text.substr(0, word.size()), word)) return false;
  return text.size() == word.size() || !std::isalnum(static_cast<unsigned char>(text[word.size()]));
}

// Result codes after which the connection is not given to another page.
bool IsConnectionFault(int code) {
  // Configure turns on extended result codes, whose low byte is the primary code:
  // SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_FULL:
    case SQLITE_PROTOCOL:
    case SQLITE_MISUSE:
      return true;
    default:
      return false;
  }
}

// The text is fetched before its length, because fetching may convert the value and so change the
// byte count. NULL gives an empty string.
std::string ValueText(sqlite3_value* v) {
  const unsigned char* text = sqlite3_value_text(v);
  return text == nullptr
             ? std::string()
             : std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(v)));
}

// A function argument as a date; nullopt for NULL. Sets the error on the context and returns
// nullopt through `failed` for anything that is no date.
std::optional<DateTime> DateArg(sqlite3_context* ctx, sqlite3_value* v, bool* failed) {
  if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  // Text alone counts as a date. A number, or text that does not parse, falls through to the error
  // below.
  if (sqlite3_value_type(v) == SQLITE_TEXT) {
    if (auto d = DateTime::Parse(ValueText(v))) return d;
  }
  sqlite3_result_error(ctx, kBadDateMessage, -1);
  *failed = true;
  return std::nullopt;
}

// On nullopt the error is already set on the context, so the caller just returns. A unit that is
// not text fails too and is quoted in the message.
std::optional<DateUnit> UnitArg(sqlite3_context* ctx, sqlite3_value* v) {
  std::optional<DateUnit> unit;
  if (sqlite3_value_type(v) == SQLITE_TEXT) unit = ParseDateUnit(ValueText(v));
  if (!unit) {
    std::string msg = "'" + ValueText(v) + "' is not a recognized datediff/dateadd option.";
    sqlite3_result_error(ctx, msg.c_str(), -1);
  }
  return unit;
}

void ResultDate(sqlite3_context* ctx, DateTime d) {
  std::string text = d.ToSqlText();
  // SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed when this function returns.
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void GetDateFunction(sqlite3_context* ctx, int, sqlite3_value**) { ResultDate(ctx, DateTime::Now()); }

// Both dates are checked before the NULL test, so a NULL first date with a malformed second one is
// an error, while NULL beside a valid date gives NULL. The failed flag is what tells the two kinds
// of nullopt apart.
void DateDiffFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto unit = UnitArg(ctx, argv[0]);
  if (!unit) return;
  bool failed = false;
  auto a = DateArg(ctx, argv[1], &failed);
  if (failed) return;
  auto b = DateArg(ctx, argv[2], &failed);
  if (failed) return;
  if (!a || !b) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, DateDiff(*unit, *a, *b));
}

// The arguments come as unit, count, date, so the date is argv[2]. A NULL count or date gives
// NULL.
void DateAddFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto unit = UnitArg(ctx, argv[0]);
  if (!unit) return;
  bool failed = false;
  auto a = DateArg(ctx, argv[2], &failed);
  if (failed) return;
  if (!a || sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  // Text that looks like a number is converted here: '3' is taken as the integer 3, while 'abc'
  // stays text and is refused.
  const int type = sqlite3_value_numeric_type(argv[1]);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
    return sqlite3_result_error(ctx, "Argument data type is invalid for argument 2 of dateadd function.", -1);
  }
  // The server takes the whole part of a fractional count.
  const int64_t n = type == SQLITE_INTEGER ? sqlite3_value_int64(argv[1])
                                           : static_cast<int64_t>(std::trunc(sqlite3_value_double(argv[1])));
  // A C++ exception must not pass through SQLite's C code, so it is turned into an error of the
  // function, which makes the running statement fail with the same text.
  try {
    ResultDate(ctx, DateAdd(*unit, n, *a));
  } catch (const Error& e) {
    sqlite3_result_error(ctx, e.description().c_str(), -1);
  }
}

// Rewrites a date in the form ToSqlText gives. The triggers of AddDateTriggers compare with this
// result to find values stored in another form.
void ToDateTimeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  bool failed = false;
  auto d = DateArg(ctx, argv[0], &failed);
  if (failed) return;
  if (!d) return sqlite3_result_null(ctx);
  ResultDate(ctx, *d);
}

void RegisterFunctions(sqlite3* db) {
  struct Function {
    const char* name;
    int args;
    bool deterministic;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static constexpr Function kFunctions[] = {
      {"getdate", 0, false, GetDateFunction},
      {"datediff", 3, true, DateDiffFunction},
      {"dateadd", 3, true, DateAddFunction},
      {"to_datetime", 1, true, ToDateTimeFunction},
  };
  for (const auto& f : kFunctions) {
    // SQLITE_DETERMINISTIC lets SQLite reuse a result for equal arguments, which would be wrong
    // for getdate. SQLITE_INNOCUOUS allows the functions inside triggers and views even where the
    // connection does not trust its schema.
    int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      throw Error(err::kDatabase,
                  std::string("Cannot register function ") + f.name + ": " + sqlite3_errmsg(db));
    }
  }
}

// The index counts from 1, as SQLite's parameters do. The stored forms must match what ReadColumn
// expects: a Boolean as 0 or 1, money as whole units (1.25 is 12500), a date as its SQL text.
void Bind(sqlite3* db, sqlite3_stmt* stmt, int index, const Variant& value) {
  int rc = SQLITE_OK;
  switch (value.type()) {
    case VarType::kEmpty:
    case VarType::kNull:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case VarType::kBoolean:
      rc = sqlite3_bind_int(stmt, index, *value.As<bool>() ? 1 : 0);
      break;
    case VarType::kInteger:
      rc = sqlite3_bind_int(stmt, index, *value.As<int16_t>());
      break;
    case VarType::kLong:
      rc = sqlite3_bind_int(stmt, index, *value.As<int32_t>());
      break;
    case VarType::kDouble:
      rc = sqlite3_bind_double(stmt, index, *value.As<double>());
      break;
    case VarType::kCurrency:
      rc = sqlite3_bind_int64(stmt, index, value.As<Money>()->units());
      break;
    case VarType::kDate: {
      std::string text = value.As<DateTime>()->ToSqlText();
      // The text is a local of this case, so SQLite has to take its own copy.
      rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
    case VarType::kString: {
      const std::string& text = *value.As<std::string>();
      rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case VarType::kObject:
    case VarType::kArray:
      throw Error(err::kTypeMismatch, "Parameter " + std::to_string(index) +
                                          " is an object or an array, which a statement cannot take.");
  }
  if (rc != SQLITE_OK) throw Error(err::kDatabase, sqlite3_errmsg(db));
}

// Checks the shape alone: a '0' in the pattern stands for a digit, other characters must be equal.
// "2024-99-99 00:00:00" passes here, and the parse in ReadColumn then decides.
bool IsCanonicalDateText(std::string_view s) {
  static constexpr std::string_view kShape = "0000-00-00 00:00:00";
  if (s.size() != kShape.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (kShape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != kShape[i]) return false;
  }
  return true;
}

// The storage class of the value is looked at first and the declared type second, because SQLite
// may hold a value of another class than the column declares. What fits no special case comes back
// in its stored form.
Variant ReadColumn(sqlite3_stmt* stmt, int col, VarType declared, bool money_name) {
  const int type = sqlite3_column_type(stmt, col);
  if (type == SQLITE_NULL) return Variant::Null();
  if (type == SQLITE_INTEGER) {
    const int64_t n = sqlite3_column_int64(stmt, col);
    // A computed column has no declared type, so its name decides: a sum of 25000 named
    // total_money reads as 2.5.
    if (declared == VarType::kCurrency || (declared == VarType::kEmpty && money_name))
      return Money::FromUnits(n);
    if (declared == VarType::kBoolean) return Variant(n != 0);
    // A value outside 16 bits, such as 40000 in a SMALLINT column, is not cut off but goes on to
    // FromInt64.
    if (declared == VarType::kInteger && n >= std::numeric_limits<int16_t>::min() &&
        n <= std::numeric_limits<int16_t>::max()) {
      return Variant(static_cast<int16_t>(n));
    }
    return Variant::FromInt64(n);
  }
  if (type == SQLITE_FLOAT) {
    const double d = sqlite3_column_double(stmt, col);
    // An average of money is a fraction of units: 12500.5 rounds to 12501. The bound of 9e18 keeps
    // llround within 64 bits (about 9.22e18); larger or non-finite values stay Double.
    if ((declared == VarType::kCurrency || (declared == VarType::kEmpty && money_name)) && std::isfinite(d) &&
        std::fabs(d) < 9e18) {
      return Money::FromUnits(std::llround(d));
    }
    return Variant(d);
  }
  std::string text(reinterpret_cast<const char*>(sqlite3_column_blob(stmt, col)),
                   static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
  // A column without a known type, such as max(some_date), becomes a date when its text has the
  // exact shape. A column declared as text keeps the same characters as a String.
  if (declared == VarType::kDate || (declared == VarType::kEmpty && IsCanonicalDateText(text))) {
    if (auto d = DateTime::Parse(text)) return Variant(*d);
  }
  if (declared == VarType::kCurrency) {
    if (auto m = Money::Parse(text)) return Variant(*m);
  }
  return Variant(std::move(text));
}

}  // namespace

// Marks statements as the backend's own for the length of a scope: Authorize ignores them and Run
// leaves the page snapshot alone. The former value is put back, so scopes can nest.
class SqliteBackend::InternalScope {
 public:
  explicit InternalScope(SqliteBackend& b) : b_(b), was_(b.internal_) { b_.internal_ = true; }
  ~InternalScope() { b_.internal_ = was_; }
  InternalScope(const InternalScope&) = delete;
  InternalScope& operator=(const InternalScope&) = delete;

 private:
  SqliteBackend& b_;
  bool was_;
};

SqliteBackend::SqliteBackend(sqlite3* db) : db_(db) {}

SqliteBackend::~SqliteBackend() {
  // Statements go before the connection, since sqlite3_close_v2 keeps a connection alive while
  // unfinalized statements remain.
  for (auto& [text, entry] : statements_) sqlite3_finalize(entry.stmt);
  sqlite3_close_v2(db_);
}

std::unique_ptr<SqliteBackend> SqliteBackend::OpenFile(const std::filesystem::path& file, int flags) {
  // SQLite's memory statistics take one mutex of the whole process on every allocation, which all
  // connections (one per page thread and event loop) then contend for; nothing here reads them.
  // Only possible before SQLite's first use; later it refuses, harmlessly.
  static const bool kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)kNoMemoryStatistics;
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX removes the connection's own locking, so two threads must not use it at
  // the same time.
  int rc = sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // A failed open can still hand back a connection, which has to be closed; its message is
    // copied first. After a failure to allocate, db is null and the text comes from the code.
    sqlite3_close_v2(db);
    throw Error(err::kDatabase, msg);
  }
  // The backend owns the connection before Configure runs, so an exception there closes it.
  std::unique_ptr<SqliteBackend> backend(new SqliteBackend(db));
  backend->Configure();
  return backend;
}

// Without the create flag a missing file is an error, not a new empty database.
std::unique_ptr<SqliteBackend> SqliteBackend::OpenExisting(const std::filesystem::path& file) {
  return OpenFile(file, SQLITE_OPEN_READWRITE);
}

std::unique_ptr<SqliteBackend> SqliteBackend::CreateNew(const std::filesystem::path& file) {
  return OpenFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void SqliteBackend::Configure() {
  InternalScope scope(*this);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, &SqliteBackend::BusyWait, this);
  sqlite3_set_authorizer(db_, &SqliteBackend::Authorize, this);
  sqlite3_wal_hook(db_, &SqliteBackend::AfterCommit, this);
  RegisterFunctions(db_);
  // Reading the journal mode also proves the file is a database.
  StatementResult mode = Run("PRAGMA journal_mode", {});
  // WAL mode is recorded in the file, so later connections find it set and skip the change, which
  // needs the database to itself.
  if (mode.rows.rows.empty() || !EqualsIgnoreCase(mode.rows.rows[0][0].TextOrEmpty(), "wal")) {
    Run("PRAGMA journal_mode=WAL", {});
  }
  // This setting belongs to the connection, not to the file, so it is made at every open.
  Run("PRAGMA foreign_keys=ON", {});
  AddDateTriggers();
}

// Gives date columns an insert and an update trigger that rewrite other accepted forms through
// to_datetime. They are TEMP triggers: they live in this connection and leave the file's schema as
// it is.
void SqliteBackend::AddDateTriggers() {
  InternalScope scope(*this);
  std::string script;
  // An underscore is a wildcard in LIKE; the escape makes it literal, so SQLite's internal tables
  // (sqlite_sequence, for instance) are left out.
  StatementResult tables = Run(
      "SELECT name FROM main.sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' "
      "ORDER BY name",
      {});
  for (const auto& table_row : tables.rows.rows) {
    const std::string table = table_row[0].TextOrEmpty();
    StatementResult columns = Run("SELECT name, type FROM pragma_table_info(?)", {Variant(table)});
    for (const auto& column_row : columns.rows.rows) {
      const std::string column = column_row[0].TextOrEmpty();
      if (DeclaredVarType(column_row[1].TextOrEmpty()) != VarType::kDate) continue;
      const std::string t = QuoteIdentifier(table);
      const std::string c = QuoteIdentifier(column);
      // IS NOT treats NULL as equal to NULL, so a NULL date is left alone, as is a value already
      // in the right form; that also keeps the trigger's own UPDATE from leading to another. Text
      // that is no date makes to_datetime raise an error, and the write fails.
      const std::string body = " WHEN NEW." + c + " IS NOT to_datetime(NEW." + c + ") BEGIN UPDATE " + t +
                               " SET " + c + "=to_datetime(" + c + ") WHERE rowid=NEW.rowid; END;\n";
      script += "CREATE TEMP TRIGGER IF NOT EXISTS " + QuoteIdentifier(table + "_" + column + "_date_insert") +
                " AFTER INSERT ON main." + t + body;
      script += "CREATE TEMP TRIGGER IF NOT EXISTS " + QuoteIdentifier(table + "_" + column + "_date_update") +
                " AFTER UPDATE OF " + c + " ON main." + t + body;
    }
  }
  // Run takes a single statement, so the collected triggers go through RunScript.
  if (!script.empty()) RunScript(script);
}

// SQLite calls this while a lock is taken; count is 0 on the first call for that lock, which
// starts the clock. A set busy_deadline_ takes precedence over the default wait. Returning 0 gives
// up with SQLITE_BUSY, returning 1 tries again.
int SqliteBackend::BusyWait(void* self, int count) {
  SqliteBackend& b = *static_cast<SqliteBackend*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) b.busy_since_ = now;
  const auto limit = b.busy_deadline_ != std::chrono::steady_clock::time_point{}
                         ? b.busy_deadline_
                         : b.busy_since_ + kDefaultBusyWait;
  if (now >= limit) return 0;
  // Another writer holds the lock for a commit, typically well under a millisecond: look again soon,
  // backing off to at most 2 ms so that a lock held long does not cost a busy loop.
  const auto pause = std::min<std::chrono::microseconds>(std::chrono::microseconds(20) * (count + 1),
                                                         std::chrono::microseconds(2000));
  // The pause is 20 microseconds at count 0, 200 at count 9 and 2000 from count 99 on, cut to the
  // time left so that the sleep does not run past the limit.
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, limit - now));
  return 1;
}

// Runs after a commit in WAL mode, with the log's length in frames. Installing this hook replaces
// SQLite's automatic checkpoint, so this connection copies the log back into the database here.
int SqliteBackend::AfterCommit(void* self, sqlite3* db, const char* schema, int frames) {
  SqliteBackend& b = *static_cast<SqliteBackend*>(self);
  if (frames < kCheckpointFrames) return SQLITE_OK;
  const auto now = std::chrono::steady_clock::now();
  // A log smaller than the one the last try left has been started again by another connection.
  const bool grown = frames < b.unfinished_checkpoint_frames_ ||
                     frames - b.unfinished_checkpoint_frames_ >= kCheckpointFrames;
  // After a failed try the next one waits for the retry time or for enough growth. If
  // kCheckpointFrames were 1000 and the last try had left 1500 frames, 1800 would wait, 2600 would
  // try at once, and so would 1200, a log begun anew.
  if (now < b.next_checkpoint_at_ && !grown) return SQLITE_OK;
  const auto page_deadline = b.busy_deadline_;
  const auto wait_until = now + kCheckpointWait;
  // BusyWait reads busy_deadline_, so lending it a nearer time bounds how long the checkpoint
  // waits for other connections. The page's own deadline is put back right after.
  b.busy_deadline_ = page_deadline != std::chrono::steady_clock::time_point{} ? std::min(page_deadline, wait_until)
                                                                                : wait_until;
  // RESTART also waits for readers to leave the log, so that the next writer begins it from the
  // start and it stops growing.
  const int rc = sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  b.busy_deadline_ = page_deadline;
  if (rc == SQLITE_OK) {
    b.next_checkpoint_at_ = {};
    b.unfinished_checkpoint_frames_ = 0;
  } else {
    b.next_checkpoint_at_ = now + kCheckpointRetry;
    b.unfinished_checkpoint_frames_ = frames;
  }
  // The commit has happened whatever the checkpoint did; its failure is not the statement's.
  return SQLITE_OK;
}

// Denies nothing: it returns SQLITE_OK throughout and just notes what a statement would do. SQLite
// calls it while preparing, so a statement marks the connection even if it is then not run.
int SqliteBackend::Authorize(void* self, int action, const char*, const char*, const char*, const char*) {
  SqliteBackend& b = *static_cast<SqliteBackend*>(self);
  if (b.internal_) return SQLITE_OK;
  switch (action) {
    // State of the connection itself, which a reset for the next page would not undo.
    case SQLITE_PRAGMA:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_SAVEPOINT:
      b.reusable_ = false;
      b.durability_known_ = false;  // a page's PRAGMA may have set synchronous itself
      break;
    default:
      break;
  }
  return SQLITE_OK;
}

// Does not return. It reads the error from the connection, so it must be called before another
// SQLite call replaces it.
void SqliteBackend::Fail(std::string_view context) {
  const int code = sqlite3_extended_errcode(db_);
  if (IsConnectionFault(code)) reusable_ = false;
  std::string msg = sqlite3_errmsg(db_);
  if ((code & 0xff) == SQLITE_BUSY) {
    msg = "the database stayed locked by another connection for longer than the page may run (" + msg + ")";
  }
  if (!context.empty()) msg = std::string(context) + ": " + msg;
  throw Error(err::kDatabase, msg);
}

// The key is the caller's text, so a repeated statement skips the rewriting as well. The reference
// holds until a later call empties the cache.
const SqliteBackend::CachedStatement& SqliteBackend::Prepare(std::string_view sql) {
  std::string key(sql);
  if (auto it = statements_.find(key); it != statements_.end()) return it->second;
  if (statements_.size() >= kMaxCachedStatements) {
    for (auto& [text, entry] : statements_) sqlite3_finalize(entry.stmt);
    statements_.clear();
  }
  const std::string text = RewriteForSqlite(sql);
  CachedStatement entry;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &entry.stmt,
                         &tail) != SQLITE_OK) {
    Fail("");
  }
  // The tail is what follows the first statement: "select 1; -- done" is accepted, "select 1;
  // select 2" is refused.
  if (entry.stmt != nullptr && tail != nullptr &&
      HasStatementText(std::string_view(tail, text.data() + text.size() - tail))) {
    sqlite3_finalize(entry.stmt);
    throw Error(err::kDatabase, "Only one statement can be run at a time.");
  }
  if (entry.stmt != nullptr) {
    entry.read_only = sqlite3_stmt_readonly(entry.stmt) != 0;
    if (!entry.read_only) entry.durability = WriteDurabilityOf(sql);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const std::string_view head = first == std::string::npos ? std::string_view() : std::string_view(text).substr(first);
    // Noted separately because SQLite reports a plain BEGIN as read-only, so that flag cannot tell
    // it from a query.
    entry.starts_transaction = StartsWithWordIgnoreCase(head, "begin") || StartsWithWordIgnoreCase(head, "savepoint");
    if (sqlite3_column_count(entry.stmt) > 0) entry.source_table = SingleSourceName(sql);
  }
  return statements_.emplace(std::move(key), std::move(entry)).first->second;
}

void SqliteBackend::RunInternal(std::string_view sql) {
  InternalScope scope(*this);
  Run(sql, {});
}

void SqliteBackend::SetDurability(WriteDurability durability) {
  if (durability_known_ && durability_ == durability) return;
  RunInternal(durability == WriteDurability::kFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  durability_ = durability;
  durability_known_ = true;
}

// Queries open a read transaction, so that a page's reads see one state of the database; another
// kind of statement ends it. Inside a transaction the page opened itself, nothing is started.
void SqliteBackend::SnapshotFor(const CachedStatement& entry) {
  if (entry.stmt == nullptr) return;
  const bool query = entry.read_only && !entry.starts_transaction && sqlite3_column_count(entry.stmt) > 0;
  if (!query) {
    EndSnapshot();
  } else if (!snapshot_open_ && sqlite3_get_autocommit(db_) != 0) {
    snapshot_open_ = true;  // (a read transaction: no durability to set for it)
    try {
      // A plain BEGIN takes no lock; the state seen is fixed by the first read that follows.
      RunInternal("BEGIN");
    } catch (...) {
      snapshot_open_ = false;
      throw;
    }
  }
}

// Runs one statement to its end and returns its rows as copies, since the statement is reset on
// leaving. The snapshot is settled first, because a write must not start inside the read
// transaction.
StatementResult SqliteBackend::Run(std::string_view sql, const std::vector<Variant>& params) {
  // (Prepared again after: the statements the snapshot runs may have emptied the cache.)
  if (!internal_ && (snapshot_open_ || (page_snapshot_ && !snapshot_over_))) SnapshotFor(Prepare(sql));
  const CachedStatement& entry = Prepare(sql);
  StatementResult result;
  if (entry.stmt == nullptr) return result;  // only white space or comments
  sqlite3_stmt* stmt = entry.stmt;
  StatementReset reset(stmt);
  const int expected = sqlite3_bind_parameter_count(stmt);
  // SQLite would treat a parameter without a value as NULL, so a wrong count is refused before the
  // statement runs.
  if (static_cast<size_t>(expected) != params.size()) {
    throw Error(err::kDatabase, "The statement has " + std::to_string(expected) + " parameter(s) but " +
                                    std::to_string(params.size()) + " value(s) were given.");
  }
  for (size_t i = 0; i < params.size(); ++i) Bind(db_, stmt, static_cast<int>(i + 1), params[i]);
  // The commit of a write outside a transaction happens inside this statement; a transaction's
  // commit comes later and is always full (the level cannot change inside a transaction).
  if (!InTransaction()) {
    if (entry.starts_transaction) {
      if (!snapshot_open_) SetDurability(WriteDurability::kFull);
    } else if (!entry.read_only) {
      SetDurability(entry.durability);
    }
  }

  // The columns are read after the first step: a statement that a schema change made SQLite
  // prepare again (a column added to a table it reads with *) has its new columns only then.
  int rc = sqlite3_step(stmt);
  const int columns = sqlite3_column_count(stmt);
  result.returns_rows = columns > 0;
  std::vector<bool> money_name;
  if (result.returns_rows) {
    result.rows.columns.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(stmt, c);
      // An expression has no declared type and gives null here; kEmpty and the money name then
      // guide ReadColumn.
      const char* decl = sqlite3_column_decltype(stmt, c);
      result.rows.columns.emplace_back(name != nullptr ? name : "");
      result.rows.column_types.push_back(decl != nullptr ? DeclaredVarType(decl) : VarType::kEmpty);
      money_name.push_back(decl == nullptr && IsMoneyColumnName(result.rows.columns.back()));
    }
    result.rows.source_table = entry.source_table;
  }
  // The first step was taken above, so the loop starts by looking at its result. An error on a
  // later row throws and drops the rows already read.
  for (; rc != SQLITE_DONE; rc = sqlite3_step(stmt)) {
    if (rc != SQLITE_ROW) Fail("");
    std::vector<Variant> row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      row.push_back(ReadColumn(stmt, c, result.rows.column_types[static_cast<size_t>(c)],
                               money_name[static_cast<size_t>(c)]));
    }
    result.rows.rows.push_back(std::move(row));
  }
  // SQLite keeps the count of the last INSERT, UPDATE or DELETE, so a query would report an older
  // statement's number. The second test admits writes that also return rows, such as INSERT ...
  // RETURNING.
  if (!result.returns_rows || !entry.read_only) {
    result.rows_affected = sqlite3_changes64(db_);
  }
  // This belongs to the connection: after a query it is still the id of an earlier insert.
  result.last_insert_id = sqlite3_last_insert_rowid(db_);
  return result;
}

// snapshot_over_ is set even when no snapshot is open, so later reads of the page do not start one
// and see the newest commits.
void SqliteBackend::EndSnapshot() {
  snapshot_over_ = true;
  if (!snapshot_open_) return;
  snapshot_open_ = false;
  // Only reads happened in it: the COMMIT writes nothing.
  RunInternal("COMMIT");
}

// SQLite does not nest transactions, so the snapshot ends first, and the level is set while it can
// still change. BEGIN IMMEDIATE takes the write lock now, so waiting for another writer happens
// here and not midway.
void SqliteBackend::BeginTransaction() {
  if (InTransaction()) throw Error(err::kDatabase, "A transaction is already open on this connection.");
  EndSnapshot();
  SetDurability(WriteDurability::kFull);
  RunInternal("BEGIN IMMEDIATE");
}

void SqliteBackend::Commit() {
  if (!InTransaction()) throw Error(err::kDatabase, "No transaction is open on this connection.");
  RunInternal("COMMIT");
}

// Does nothing without a transaction, since SQLite may already have rolled back by itself after a
// serious error, such as a full disk.
void SqliteBackend::Rollback() {
  if (!InTransaction()) return;
  RunInternal("ROLLBACK");
}

// The snapshot also turns autocommit off, but it is the backend's own and does not count as a
// transaction.
bool SqliteBackend::InTransaction() const { return !snapshot_open_ && sqlite3_get_autocommit(db_) == 0; }

// Returns false when the connection must not serve another page. Otherwise it drops what the page
// left behind: unfinished statements, the snapshot, an open transaction, the last row id and the
// deadline.
bool SqliteBackend::ResetForReuse() {
  if (!reusable_) return false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s != nullptr; s = sqlite3_next_stmt(db_, s)) {
    sqlite3_reset(s);
  }
  page_snapshot_ = false;
  snapshot_over_ = false;
  if (snapshot_open_) {
    snapshot_open_ = false;
    try {
      RunInternal("COMMIT");
    } catch (const Error&) {
      return false;
    }
  }
  if (InTransaction()) {
    try {
      Rollback();
    } catch (const Error&) {
      return false;
    }
  }
  if (InTransaction()) return false;
  // A fresh connection knows no row id; the next page must not learn the last one of this page.
  sqlite3_set_last_insert_rowid(db_, 0);
  // A deadline left from the last page would be past, and BusyWait would give up at the first
  // lock.
  busy_deadline_ = {};
  return reusable_;
}

// Finds a table or view without regard to letter case and returns its stored spelling; for an
// unknown name exists is not set. A view has no row id of its own, so a column named id serves as
// its key if there is one.
SourceInfo SqliteBackend::DescribeSource(std::string_view name) {
  InternalScope scope(*this);
  SourceInfo info;
  StatementResult found =
      Run("SELECT type, name FROM sqlite_master WHERE type IN ('table','view') AND name=? COLLATE NOCASE",
          {Variant(name)});
  if (found.rows.rows.empty()) return info;
  info.exists = true;
  info.is_view = found.rows.rows[0][0].TextOrEmpty() == "view";
  info.name = found.rows.rows[0][1].TextOrEmpty();
  if (!info.is_view) info.key_expression = "rowid";
  StatementResult columns = Run("SELECT name FROM pragma_table_info(?)", {Variant(info.name)});
  for (const auto& row : columns.rows.rows) {
    info.columns.push_back(row[0].TextOrEmpty());
    if (info.is_view && EqualsIgnoreCase(info.columns.back(), "id")) {
      info.key_expression = QuoteIdentifier(info.columns.back());
    }
  }
  return info;
}

// Sends the text to SQLite as it is, without rewriting or caching. It stops at the first failing
// statement, and the ones before it keep their effect unless a transaction encloses them.
void SqliteBackend::RunScript(std::string_view script) {
  InternalScope scope(*this);
  const std::string text(script);
  char* message = nullptr;
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string msg = message != nullptr ? message : sqlite3_errmsg(db_);
    // SQLite allocated the message, so it is released with sqlite3_free, after the copy has been
    // made.
    sqlite3_free(message);
    throw Error(err::kDatabase, msg);
  }
}

}  // namespace velmora::internal
