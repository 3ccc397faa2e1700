// Recordset: the rows of a query with a current position, in the manner of the host's data objects
// under a keyset cursor: the row set is fixed at Open, RecordCount is exact.
//
//   auto rs = server.CreateRecordset();
//   rs->Open("select id, m_name from member where m_agent=?", conn, CursorType::kKeyset,
//            LockType::kReadOnly, {Variant("agent1")});
//   for (int64_t i = 0; i < rs->RecordCount(); ++i, rs->MoveNext()) use(rs->Field("M_NAME"));
//
// Updating (LockType::kOptimistic): SetField then Update writes the changed fields of the current
// row back to the query's single source table or view, identified by its rowid (tables) or by the
// values of all its columns as read (views, which the schema makes writable where needed).
// AddNew then SetField then Update inserts a row into the source table.
//
// The writer's connection must stay alive while the recordset updates rows through it. A pending edit
// is written when the position moves (as Update would) and dropped by Close or CancelUpdate.
// Update of a row that no longer holds the values read throws kDatabase (nothing is written).
//
// Paging: SetPageSize(n) groups rows into pages of n; PageCount() is ceil(count / n); SetAbsolutePage(p)
// moves to the first row of page p (1-based); AbsolutePage() is the page of the current row, or
// kPosBof / kPosEof when the position is before the first or after the last row (kPosUnknown when the
// recordset is empty).
//
// Failure: a field name not in the query throws kItemNotFound; reading a field at EOF or BOF throws
// kNoCurrentRecord; use of a closed recordset throws kOperationOnClosed; statement failures throw
// kDatabase. Thread-safety: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component/dispatch.h"
#include "platform/database/connection.h"

namespace velmora {

enum class CursorType { kForwardOnly = 0, kKeyset = 1, kDynamic = 2, kStatic = 3 };
enum class LockType { kReadOnly = 1, kPessimistic = 2, kOptimistic = 3, kBatchOptimistic = 4 };

class Recordset : public Dispatch {
 public:
  static constexpr int64_t kPosUnknown = -1;
  static constexpr int64_t kPosBof = -2;
  static constexpr int64_t kPosEof = -3;

  Recordset() = default;
  // An open recordset over rows already read (used by Connection::Query).
  explicit Recordset(QueryResult rows);

  void Open(std::string_view sql, Connection& connection, CursorType cursor = CursorType::kForwardOnly,
            LockType lock = LockType::kReadOnly, const std::vector<Variant>& params = {});
  bool IsOpen() const { return open_; }
  void Close();  // closing a closed recordset does nothing

  int64_t RecordCount() const;
  bool Eof() const;
  bool Bof() const;
  void MoveNext();  // at EOF throws kNoCurrentRecord
  void MovePrevious();
  void MoveFirst();
  void MoveLast();

  size_t FieldCount() const;
  const std::string& FieldName(size_t index) const;
  const Variant& Field(std::string_view name) const;
  const Variant& Field(size_t index) const;
  bool HasField(std::string_view name) const;

  void SetField(std::string_view name, Variant value);  // REQUIRES: opened with kOptimistic or AddNew
  void AddNew();
  void Update();
  void CancelUpdate();  // drops a pending edit or new row

  void SetPageSize(int64_t size);
  int64_t PageSize() const { return page_size_; }
  int64_t PageCount() const;
  void SetAbsolutePage(int64_t page);
  int64_t AbsolutePage() const;

  // For page scripts: properties EOF, BOF, RecordCount, PageSize, PageCount, AbsolutePage, State
  // (0 closed, 1 open) and, for a name that is none of these, the field of that name; methods
  // Fields/Item/Collect(name|i) giving the field's value (with a second argument: assigning it),
  // Open(sql, connection[, cursor[, lock[, options]]][, params array]), MoveNext, MoveFirst,
  // MovePrevious, MoveLast, Close, Update([name, value]), AddNew, CancelUpdate. Setting PageSize,
  // AbsolutePage or a field name as a property works too.
  std::string_view TypeName() const override { return "Recordset"; }
  Variant Invoke(std::string_view name, Args& args) override;
  Variant GetProperty(std::string_view name) override;
  void SetProperty(std::string_view name, const Variant& value) override;

 private:
  size_t ColumnIndex(std::string_view name) const;  // throws kItemNotFound
  void RequireOpen() const;
  void RequireCurrent() const;  // throws kNoCurrentRecord at EOF or BOF
  void SaveEdit();              // writes a pending edit or new row before the position moves
  void UpdateRow();
  void InsertRow();

  bool open_ = false;
  QueryResult result_;
  int64_t position_ = 0;  // row index; == rows.size() at EOF; -1 at BOF
  int64_t page_size_ = 10;
  bool updatable_ = false;
  bool adding_ = false;
  Connection* connection_ = nullptr;  // the connection of Open; must outlive updates
  // The table or view rows are written back to, as the database spells it.
  std::string source_;
  bool source_is_view_ = false;
  std::string key_expression_;  // "rowid" for a table; a view's id column; or empty
  std::vector<std::string> source_columns_;
  std::vector<Variant> row_keys_;  // per row: the key value that identifies it for Update
  std::vector<Variant> pending_;   // values being edited; empty when no edit is open
  std::vector<bool> changed_;
};

}  // namespace velmora
