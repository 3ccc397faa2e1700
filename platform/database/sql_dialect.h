// SqlDialect: every difference between the statement dialect the components write and what a
// database backend runs, kept in one place.
//
// The components write statements once, in the server dialect of the host's database
// (getdate(), datediff(d, a, b), dateadd(d, n, a), "select top n"); a backend asks this file to turn
// them into its own text, to map declared column types onto Variant types, and to compute the date
// functions it registers.
//
//   internal::RewriteForSqlite("select datediff(d, a, getdate()) from t")
//       == "select datediff('d', a, getdate()) from t"
//
// Everything here is pure text and value work: no I/O, no state. Failures throw velmora::Error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "platform/variant.h"

namespace velmora::internal {

// Units of datediff and dateadd: the server's abbreviations (d, dd, day; yy, yyyy, year; m, mm,
// month; hh, hour; mi, n, minute; s, ss, second), any letter case.
enum class DateUnit { kYear, kMonth, kDay, kHour, kMinute, kSecond };
std::optional<DateUnit> ParseDateUnit(std::string_view unit);

// Boundaries of the unit crossed from a to b (negative when b is earlier): datediff(d, 23:59:59 of
// one day, 00:00:00 of the next) is 1, datediff(m, Jan 31, Feb 1) is 1.
int64_t DateDiff(DateUnit unit, DateTime a, DateTime b);
// a plus n units. Adding months or years keeps the day of the month, clamped to the last day of the
// target month (Jan 31 + 1 month is Feb 28 or 29).
DateTime DateAdd(DateUnit unit, int64_t n, DateTime a);

// Statement text for the embedded (SQLite) backend:
//   - the bare unit word of datediff/dateadd becomes a text literal: datediff(d, -> datediff('d',
//   - "select top n ..." becomes "select ... limit n"
// Text inside string literals, quoted identifiers and comments is never changed.
std::string RewriteForSqlite(std::string_view sql);

// Statement text for the PostgreSQL backend: the embedded backend's two changes, and
//   - "?" placeholders become $1, $2, ... in order (*param_count receives their number);
//   - "x IS ?" becomes "x IS NOT DISTINCT FROM $n" ("IS NOT ?": "IS DISTINCT FROM"), the NULL-safe
//     comparison the embedded database writes with IS;
//   - LIKE becomes ILIKE: text patterns match without regard to letter case, as names compare;
//   - quoted names ("Name", [Name], `Name`) become "name": the schema's names are unquoted, so the
//     server keeps them in lower case.
// getdate(), datediff, dateadd and date + whole days are functions and an operator that the
// database's schema defines (PostgresDialectFunctions).
std::string RewriteForPostgres(std::string_view sql, int* param_count = nullptr);

// True when the text holds a second statement after a ";" (white space and comments aside).
bool HoldsSecondStatement(std::string_view sql);

// The first word of a statement ("select", "insert", ...), in lower case; "" when there is none.
std::string LeadingWord(std::string_view sql);

// The table an "INSERT INTO name ..." statement writes, without quotes; "" for anything else.
std::string InsertTarget(std::string_view sql);

// The schema text of the embedded database (schema/*.sql and the later steps) as PostgreSQL DDL:
//   INTEGER PRIMARY KEY (named id)     integer key numbered from a sequence by a trigger, which also
//                                      moves the sequence past ids given explicitly (as the embedded
//                                      database numbers after the largest id)
//   NVARCHAR(n) ... COLLATE NOCASE     CITEXT (compares and is unique without regard to case)
//   NVARCHAR(n), NTEXT                 VARCHAR(n), TEXT
//   MONEY, SMALLMONEY                  NUMERIC(19,4), NUMERIC(10,4) (exact)
//   DATETIME, SMALLDATETIME            TIMESTAMP(0) (without time zone)
//   BIT                                SMALLINT, read back as Boolean; statements keep writing 0/1
//   SMALLINT, TINYINT                  INTEGER (so that smallint on the server is always a flag)
//   DEFAULT (datetime('now', ...))     DEFAULT getdate()
//   CREATE TRIGGER n INSTEAD OF UPDATE [OF c] ON v BEGIN s; ... END;
//                                      a PL/pgSQL function running s; ... and a row trigger on v
// Everything else (indexes, views, comments) passes unchanged. Throws kDatabase for an integer
// primary key not named id.
std::string PostgresSchemaFromSqlite(std::string_view ddl);

// The functions and the operator the statements' dialect needs on PostgreSQL, and the extension
// for case-insensitive text; run before the schema. Idempotent (CREATE OR REPLACE).
const std::string& PostgresDialectFunctions();

// The Variant type a PostgreSQL result column reads back as, from its type (oid), its type
// modifier and its name: integers as Long (smallint, the BIT flags, as Boolean), numeric with four decimals (the
// money columns) or a computed numeric named "...money" as Currency, other numerics and floats as
// Double, timestamps and dates as Date, boolean as Boolean, everything else as String.
VarType PostgresColumnVarType(unsigned int type_oid, int type_modifier, std::string_view column_name);

// The table or view a simple query reads: "select ... from NAME [where ...] [order by ...]" gives
// NAME (without brackets or quotes). Anything else (joins, several sources, grouping, distinct,
// unions, sub-queries in FROM, aliases) gives "".
std::string SingleSourceName(std::string_view sql);

// The query with one more column at the start of its select list: "select a from t" with
// key "rowid" and alias "k" gives "select rowid AS k, a from t". REQUIRES: a SELECT statement.
std::string WithLeadingColumn(std::string_view sql, std::string_view expression, std::string_view alias);

// True when the text holds anything besides white space, ";" and comments.
bool HasStatementText(std::string_view sql);

// The Variant type a column declared with this type name reads back as:
//   MONEY, SMALLMONEY                          kCurrency (stored as whole ten-thousandths)
//   DATETIME, SMALLDATETIME, DATE              kDate     (stored as "YYYY-MM-DD HH:MM:SS" text)
//   BIT, BOOLEAN                               kBoolean  (stored as 0/1)
//   SMALLINT, TINYINT                          kInteger
//   INT, INTEGER, BIGINT                       kLong (a value beyond 32 bits reads as Double)
//   REAL, FLOAT, DOUBLE, DECIMAL, NUMERIC      kDouble
//   CHAR, VARCHAR, NVARCHAR, TEXT, NTEXT ...   kString
//   anything else or none                      kEmpty (the stored value decides)
VarType DeclaredVarType(std::string_view declared_type);

// A computed result column (one with no declared type, such as sum(b_money)) reads back as
// Currency when its name ends in "money" in any letter case ("sum(b_money) AS total_money").
bool IsMoneyColumnName(std::string_view column_name);

// Quotes an identifier for statement text: "name" with inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

}  // namespace velmora::internal
