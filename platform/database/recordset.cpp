/*
 * Reads a query's whole row set into memory, moves a position over it, and turns edits into INSERT
 * or UPDATE statements on the source table or view. Open gathers rows, column types and row keys.
 * SetField or AddNew then starts a pending copy of one row, and Update writes the changed columns
 * and stores the copy back into the rows. Each position move first writes a pending edit, so a
 * move can run SQL and can throw. Scripts reach the same methods by name through Invoke,
 * GetProperty and SetProperty.
 */
#include "platform/database/recordset.h"

#include "platform/database/database_backend.h"
#include "platform/database/sql_dialect.h"
#include "platform/error.h"

namespace velmora {
namespace {

constexpr const char* kKeyAlias = "velmora_row_key";
constexpr int32_t kStateClosed = 0;
constexpr int32_t kStateOpen = 1;

[[noreturn]] void ThrowNoCurrent() {
  throw Error(
      err::kNoCurrentRecord,
      "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
      "current record.");
}

[[noreturn]] void ThrowNotUpdatable() {
  throw Error(
      err::kDatabase,
      "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
      "selected locktype.");
}

// Returns the first array argument at index `first` or later, so numbers such as cursor, lock and
// options may stand before it. With Open(sql, conn, 1, 3, Array("agent1")) the array at index 4
// supplies the parameters. No array means no parameters.
std::vector<Variant> ParamsOf(const Args& args, size_t first) {
  for (size_t i = first; i < args.size(); ++i) {
    if (args[i].IsArray()) return args[i].Array();
  }
  return {};
}

}  // namespace

// No connection or source is recorded here, so updatable_ stays false and SetField and AddNew
// throw.
Recordset::Recordset(QueryResult rows) : open_(true), result_(std::move(rows)) {}

void Recordset::Open(std::string_view sql, Connection& connection, CursorType cursor, LockType lock,
                     const std::vector<Variant>& params) {
  (void)cursor;  // every cursor reads the whole row set at once, so all behave as keyset cursors
  // Closing first drops the old rows and any unsaved edit. If the statement below throws, the
  // recordset stays closed, because open_ is set after the query has succeeded.
  Close();
  const bool wants_update = lock != LockType::kReadOnly;
  internal::SourceInfo source;
  if (wants_update) {
    // An empty name leaves `source` at its defaults, so the query still runs but the recordset
    // does not become updatable.
    if (std::string name = internal::SingleSourceName(sql); !name.empty())
      source = connection.backend().DescribeSource(name);
  }
  // The key is selected as an extra first column and then moved out into row_keys_. Its name, type
  // and value must all be removed, or field indexes would be off by one: "select id, m_name" comes
  // back with three columns and must show two. row_keys_[i] belongs to result_.rows[i].
  if (source.exists && !source.key_expression.empty()) {
    internal::StatementResult keyed =
        connection.Run(internal::WithLeadingColumn(sql, source.key_expression, kKeyAlias), params);
    result_ = std::move(keyed.rows);
    result_.columns.erase(result_.columns.begin());
    result_.column_types.erase(result_.column_types.begin());
    row_keys_.reserve(result_.rows.size());
    for (auto& row : result_.rows) {
      row_keys_.push_back(std::move(row.front()));
      row.erase(row.begin());
    }
  } else {
    result_ = std::move(connection.Run(sql, params).rows);
  }
  open_ = true;
  position_ = 0;
  connection_ = &connection;
  updatable_ = wants_update && source.exists;
  if (updatable_) {
    source_ = source.name;
    source_is_view_ = source.is_view;
    key_expression_ = source.key_expression;
    source_columns_ = source.columns;
  }
}

// Resets all that Open set up, dropping a pending edit unwritten. The page size is kept, so one
// set before Open still applies afterwards.
void Recordset::Close() {
  open_ = false;
  result_ = QueryResult();
  position_ = 0;
  updatable_ = false;
  adding_ = false;
  connection_ = nullptr;
  source_.clear();
  source_is_view_ = false;
  key_expression_.clear();
  source_columns_.clear();
  row_keys_.clear();
  pending_.clear();
  changed_.clear();
}

void Recordset::RequireOpen() const {
  if (!open_) throw Error(err::kOperationOnClosed, "Operation is not allowed when the object is closed.");
}

void Recordset::RequireCurrent() const {
  if (Eof() || Bof()) ThrowNoCurrent();
}

int64_t Recordset::RecordCount() const {
  RequireOpen();
  return static_cast<int64_t>(result_.rows.size());
}

// In an empty recordset the position is 0 and the row count is 0, so this is true at once; Bof
// tests for emptiness itself, so there both hold.
bool Recordset::Eof() const {
  RequireOpen();
  return position_ >= static_cast<int64_t>(result_.rows.size());
}

bool Recordset::Bof() const {
  RequireOpen();
  return position_ < 0 || result_.rows.empty();
}

// If the write throws, the caller's move does not happen and the edit stays pending.
void Recordset::SaveEdit() {
  if (!pending_.empty()) Update();
}

// The EOF check comes before SaveEdit, so a refused move writes nothing. From the last row the
// position becomes the row count, which is EOF.
void Recordset::MoveNext() {
  RequireOpen();
  if (Eof()) ThrowNoCurrent();
  SaveEdit();
  ++position_;
}

// From EOF this steps back onto the last row; from row 0 it goes to -1, which is BOF.
void Recordset::MovePrevious() {
  RequireOpen();
  if (Bof()) ThrowNoCurrent();
  SaveEdit();
  --position_;
}

void Recordset::MoveFirst() {
  RequireOpen();
  SaveEdit();
  position_ = 0;
}

void Recordset::MoveLast() {
  RequireOpen();
  SaveEdit();
  // The row count must be read after SaveEdit, since writing a pending new row appends it to the
  // rows.
  position_ = result_.rows.empty() ? 0 : static_cast<int64_t>(result_.rows.size()) - 1;
}

size_t Recordset::FieldCount() const {
  RequireOpen();
  return result_.columns.size();
}

const std::string& Recordset::FieldName(size_t index) const {
  RequireOpen();
  if (index >= result_.columns.size()) {
    throw Error(err::kItemNotFound,
                "Item cannot be found in the collection corresponding to the requested name or "
                "ordinal.");
  }
  return result_.columns[index];
}

// The first match wins, so when a query returns two columns of the same name, the later one can be
// read by index but not by name.
size_t Recordset::ColumnIndex(std::string_view name) const {
  RequireOpen();
  for (size_t i = 0; i < result_.columns.size(); ++i) {
    if (EqualsIgnoreCase(result_.columns[i], name)) return i;
  }
  throw Error(err::kItemNotFound,
              "Item cannot be found in the collection corresponding to the requested name or "
              "ordinal: " +
                  std::string(name));
}

bool Recordset::HasField(std::string_view name) const {
  RequireOpen();
  for (const auto& column : result_.columns) {
    if (EqualsIgnoreCase(column, name)) return true;
  }
  return false;
}

const Variant& Recordset::Field(std::string_view name) const { return Field(ColumnIndex(name)); }

const Variant& Recordset::Field(size_t index) const {
  FieldName(index);  // checks the index
  // Pending values are looked at before the position, so a row begun with AddNew can be read back
  // even at EOF or in an empty recordset.
  if (!pending_.empty()) return pending_[index];
  RequireCurrent();
  return result_.rows[static_cast<size_t>(position_)][index];
}

void Recordset::SetField(std::string_view name, Variant value) {
  const size_t index = ColumnIndex(name);
  if (!updatable_) ThrowNotUpdatable();
  // The first assignment copies the current row; later ones work on that copy. The stored row
  // keeps the values as read, which UpdateRow needs to find a view row.
  if (pending_.empty()) {
    RequireCurrent();
    pending_ = result_.rows[static_cast<size_t>(position_)];
    changed_.assign(pending_.size(), false);
  }
  // A money or date column takes the value as an amount or a date, whatever type the caller held,
  // so that a script's 350 stores 350.00 and not 350 ten-thousandths.
  const VarType column_type = index < result_.column_types.size() ? result_.column_types[index] : VarType::kEmpty;
  // Empty and Null skip the conversion, so a money or date column can still be set to NULL.
  if (!value.IsEmptyOrNull()) {
    if (column_type == VarType::kCurrency) value = Variant(value.ToCurrency());
    if (column_type == VarType::kDate) value = Variant(value.ToDate());
  }
  pending_[index] = std::move(value);
  changed_[index] = true;
}

void Recordset::AddNew() {
  RequireOpen();
  if (!updatable_) ThrowNotUpdatable();
  // An earlier edit must be written before pending_ is overwritten. adding_ is set last because
  // Update, called from here, clears it.
  SaveEdit();
  pending_.assign(result_.columns.size(), Variant::Null());
  changed_.assign(pending_.size(), false);
  adding_ = true;
}

void Recordset::CancelUpdate() {
  RequireOpen();
  pending_.clear();
  changed_.clear();
  adding_ = false;
}

void Recordset::Update() {
  RequireOpen();
  if (pending_.empty()) return;
  if (!updatable_) ThrowNotUpdatable();
  // Throwing here leaves the edit pending.
  if (!connection_->IsOpen()) {
    throw Error(err::kOperationOnClosed, "Operation is not allowed when the object is closed.");
  }
  if (adding_) {
    InsertRow();
  } else {
    UpdateRow();
  }
  // Reached when the write succeeded. After a failure the edit remains, so the caller can correct
  // it and call Update again, or drop it with CancelUpdate; until then a move tries to write it
  // again.
  pending_.clear();
  changed_.clear();
  adding_ = false;
}

// Names just the columns that were assigned, leaving the others to the database's defaults. The
// row kept in memory shows Null for those until the query is run again. Setting m_name and m_money
// gives two names, the marks "?, ?" and two parameters in the same order.
void Recordset::InsertRow() {
  std::string columns, marks;
  std::vector<Variant> params;
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (!changed_[i]) continue;
    if (!params.empty()) {
      columns += ", ";
      marks += ", ";
    }
    columns += internal::QuoteIdentifier(result_.columns[i]);
    marks += "?";
    params.push_back(pending_[i]);
  }
  std::string sql = "INSERT INTO " + internal::QuoteIdentifier(source_);
  // A new row with no field assigned has no column list, so it needs the DEFAULT VALUES form.
  sql += params.empty() ? " DEFAULT VALUES" : " (" + columns + ") VALUES (" + marks + ")";
  internal::StatementResult result = connection_->backend().Run(sql, params);
  result_.rows.push_back(pending_);
  // A new row of a table is found again by its rowid; one added through a view by its values.
  row_keys_.push_back(source_is_view_ ? Variant::Null() : Variant::FromInt64(result.last_insert_id));
  // The new row goes to the end of the rows whatever order the query asked for, and becomes the
  // current one.
  position_ = static_cast<int64_t>(result_.rows.size()) - 1;
}

// Builds SET from the changed columns and WHERE from the row's key, its values as read, or both. A
// table row with a key is found by the key alone; a view row is also matched on its source
// columns.
void Recordset::UpdateRow() {
  RequireCurrent();
  const size_t row = static_cast<size_t>(position_);
  std::string sql = "UPDATE " + internal::QuoteIdentifier(source_) + " SET ";
  std::vector<Variant> params;
  bool any = false;
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (!changed_[i]) continue;
    if (any) sql += ", ";
    sql += internal::QuoteIdentifier(result_.columns[i]) + "=?";
    params.push_back(pending_[i]);
    any = true;
  }
  if (!any) return;
  std::string where;
  std::vector<Variant> where_params;
  const bool keyed = row < row_keys_.size() && !row_keys_[row].IsNull() && !key_expression_.empty();
  if (keyed) {
    where = key_expression_ + "=?";
    where_params.push_back(row_keys_[row]);
  }
  if (source_is_view_ || !keyed) {
    // A view row is named by every value read from it, so that an update can only reach the row that
    // was read, unchanged since (NULL-safe comparison).
    for (size_t i = 0; i < result_.columns.size(); ++i) {
      bool is_column = false;
      for (const auto& c : source_columns_) is_column = is_column || EqualsIgnoreCase(c, result_.columns[i]);
      // A result column the source does not have, such as a computed one, cannot appear in the
      // WHERE clause.
      if (!is_column) continue;
      if (!where.empty()) where += " AND ";
      where += internal::QuoteIdentifier(result_.columns[i]) + " IS ?";
      // Takes the stored row, not pending_, because the database still holds the old values.
      where_params.push_back(result_.rows[row][i]);
    }
    if (where.empty()) ThrowNotUpdatable();  // no column names the row
  }
  internal::DatabaseBackend& backend = connection_->backend();
  // Rows written through a view's trigger are not counted by the database, so a view row is looked
  // for before it is written.
  const std::string update = sql + " WHERE " + where;
  // Marks are filled by position, so the SET values must come before the WHERE values. Changing
  // m_name on a keyed table row sends {new name, key}.
  params.insert(params.end(), where_params.begin(), where_params.end());
  bool found;
  if (source_is_view_) {
    QueryResult count =
        backend
            .Run("SELECT count(*) FROM " + internal::QuoteIdentifier(source_) + " WHERE " + where,
                 where_params)
            .rows;
    found = !count.rows.empty() && count.rows[0][0].ToLong() > 0;
    if (found) backend.Run(update, params);
  } else {
    found = backend.Run(update, params).rows_affected > 0;
  }
  if (!found) {
    throw Error(
        err::kDatabase,
        "Row cannot be located for updating. Some values may have been changed since it was last read.");
  }
  // The stored row now matches what was sent, so a second edit of the same view row compares
  // against the new values.
  result_.rows[row] = pending_;
}

// Refusing sizes below 1 keeps PageCount and AbsolutePage from dividing by zero.
void Recordset::SetPageSize(int64_t size) {
  if (size < 1) throw Error(err::kInvalidProcedureCall, "PageSize must be 1 or more.");
  page_size_ = size;
}

int64_t Recordset::PageCount() const {
  RequireOpen();
  const int64_t count = static_cast<int64_t>(result_.rows.size());
  // Integer division rounded up: 25 rows in pages of 10 give 34 / 10 = 3. No rows give 9 / 10 = 0
  // pages, so SetAbsolutePage then refuses every page number.
  return (count + page_size_ - 1) / page_size_;
}

void Recordset::SetAbsolutePage(int64_t page) {
  RequireOpen();
  if (page < 1 || page > PageCount()) {
    throw Error(err::kInvalidProcedureCall, "Page " + std::to_string(page) +
                                                " is outside the pages of the recordset (1 to " +
                                                std::to_string(PageCount()) + ").");
  }
  SaveEdit();
  // Page 3 with 10 rows a page starts at index 20.
  position_ = (page - 1) * page_size_;
}

int64_t Recordset::AbsolutePage() const {
  RequireOpen();
  // Must come first, because an empty recordset is at EOF too and would otherwise report kPosEof.
  if (result_.rows.empty()) return kPosUnknown;
  if (position_ < 0) return kPosBof;
  if (Eof()) return kPosEof;
  return position_ / page_size_ + 1;
}

Variant Recordset::Invoke(std::string_view name, Args& args) {
  // Numbers of the three listed types are zero-based column indexes; any other value is taken as
  // text and looked up as a name, so the string "0" means a column called 0.
  auto field_index = [&](const Variant& key) -> size_t {
    if (key.type() == VarType::kInteger || key.type() == VarType::kLong || key.type() == VarType::kDouble) {
      const int32_t i = key.ToLong();
      // The column count is itself an invalid index, so FieldName throws. Without this a negative
      // number would turn into a huge size_t.
      if (i < 0) FieldName(result_.columns.size());  // throws kItemNotFound
      return static_cast<size_t>(i);
    }
    return ColumnIndex(key.ToText());
  };
  if (EqualsIgnoreCase(name, "Fields") || EqualsIgnoreCase(name, "Item") ||
      EqualsIgnoreCase(name, "Collect")) {
    const size_t index = field_index(Arg(args, 0));
    if (args.size() > 1) {
      SetField(FieldName(index), args[1]);
      return Variant();
    }
    return Field(index);
  }
  if (EqualsIgnoreCase(name, "Open")) {
    const std::string sql = Arg(args, 0).ToText();
    auto* connection = dynamic_cast<Connection*>(Arg(args, 1).ToObject().get());
    if (connection == nullptr) {
      throw Error(err::kTypeMismatch,
                  "Recordset.Open needs an open Connection object as its second argument.");
    }
    // An array or Empty in a cursor or lock place yields the default, so Open(sql, conn, Array(7))
    // opens read-only with 7 as the parameter.
    auto number = [&](size_t i, int32_t fallback) {
      return args.size() > i && !args[i].IsArray() && !args[i].IsEmpty() ? args[i].ToLong() : fallback;
    };
    Open(sql, *connection, static_cast<CursorType>(number(2, 0)), static_cast<LockType>(number(3, 1)),
         ParamsOf(args, 2));
    return Variant();
  }
  if (EqualsIgnoreCase(name, "Close")) {
    Close();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "MoveNext")) {
    MoveNext();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "MovePrevious")) {
    MovePrevious();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "MoveFirst")) {
    MoveFirst();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "MoveLast")) {
    MoveLast();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "Update")) {
    // The two-argument form assigns the field and then writes it together with any edits already
    // pending.
    if (args.size() >= 2) SetField(FieldName(field_index(args[0])), args[1]);
    Update();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "AddNew")) {
    AddNew();
    return Variant();
  }
  if (EqualsIgnoreCase(name, "CancelUpdate")) {
    CancelUpdate();
    return Variant();
  }
  // A name called without arguments may still be a property or a field, so it is tried as one
  // before being reported as unknown.
  if (args.empty()) return GetProperty(name);
  ThrowUnknown(name);
}

// Built-in names are tested before columns, so a column called State has to be read through
// Fields("State").
Variant Recordset::GetProperty(std::string_view name) {
  if (EqualsIgnoreCase(name, "State")) return Variant(open_ ? kStateOpen : kStateClosed);
  if (EqualsIgnoreCase(name, "EOF")) return Variant(Eof());
  if (EqualsIgnoreCase(name, "BOF")) return Variant(Bof());
  if (EqualsIgnoreCase(name, "RecordCount")) return Variant::FromInt64(RecordCount());
  if (EqualsIgnoreCase(name, "PageSize")) return Variant::FromInt64(page_size_);
  if (EqualsIgnoreCase(name, "PageCount")) return Variant::FromInt64(PageCount());
  if (EqualsIgnoreCase(name, "AbsolutePage")) return Variant::FromInt64(AbsolutePage());
  // HasField throws on a closed recordset; testing open_ first makes such a name end in
  // ThrowUnknown instead.
  if (open_ && HasField(name)) return Field(name);
  ThrowUnknown(name);
}

void Recordset::SetProperty(std::string_view name, const Variant& value) {
  if (EqualsIgnoreCase(name, "PageSize")) return SetPageSize(value.ToLong());
  if (EqualsIgnoreCase(name, "AbsolutePage")) return SetAbsolutePage(value.ToLong());
  // Assigning a column this way starts or extends a pending edit; nothing is written until Update
  // or a move.
  if (open_ && HasField(name)) return SetField(name, value);
  ThrowUnknown(name);
}

}  // namespace velmora
