// Recordsets: keyset navigation, fields, paging, updates through tables and views, new rows, and the
// late-bound interface page scripts use.
#include <gtest/gtest.h>

#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "platform/error.h"
#include "tests/platform/database_test_db.h"
#include "tests/platform/thrown_error.h"

namespace velmora {
namespace {

// Checks recordsets by comparing two views of the same data: what the recordset reports and what
// plain statements read from the tables. Each test builds a new TestDatabase from the backend in
// GetParam(), adds rows through a connection, opens a Recordset over a query, then moves, pages or
// edits. Edits wait in the current row until Update or a move writes them, so table checks come
// after one of those. The database object is declared first in each test, which makes recordsets
// and extra connections go before it does.
class RecordsetNavigation : public testing::BothBackends {};
class RecordsetPaging : public testing::BothBackends {};
class RecordsetUpdate : public testing::BothBackends {};
class RecordsetDispatch : public testing::BothBackends {};

using testing::TestDatabase;

using platform_test::ThrownNumber;

// Ids are given explicitly as 1 to count, with names "m1", "m2" and so on, so tests can predict
// each row. The table must not hold these ids yet.
void AddMembers(Connection& conn, int count) {
  for (int i = 1; i <= count; ++i) {
    conn.Execute("insert into member(id, m_name) values (?, ?)",
                 {Variant(int32_t(i)), Variant("m" + std::to_string(i))});
  }
}

TEST_P(RecordsetNavigation, MovesThroughAFixedRowSet) {
  TestDatabase db(GetParam());
  AddMembers(db.conn(), 3);
  Recordset rs;
  rs.Open("select id, m_name from member order by id", db.conn(), CursorType::kKeyset, LockType::kReadOnly);
  // Rows added after Open are not part of the set.
  db.conn().Execute("insert into member(m_name) values ('late')");
  // The table has four rows by now, but the set keeps the three found by Open.
  EXPECT_EQ(rs.RecordCount(), 3);
  EXPECT_FALSE(rs.Bof());
  EXPECT_FALSE(rs.Eof());
  EXPECT_EQ(rs.FieldCount(), 2u);
  EXPECT_EQ(rs.FieldName(1), "m_name");
  std::string seen;
  // The third MoveNext leaves the last row and lands on Eof, which the checks after the loop
  // depend on.
  for (int64_t i = 0; i < rs.RecordCount(); ++i, rs.MoveNext()) {
    seen += rs.Field("M_NAME").ToText() + "/" + rs.Field(size_t{0}).ToText() + " ";
  }
  EXPECT_EQ(seen, "m1/1 m2/2 m3/3 ");
  EXPECT_TRUE(rs.Eof());
  // Stepping onto Eof was allowed; only a further step, or reading a field there, is an error.
  EXPECT_EQ(ThrownNumber([&] { rs.MoveNext(); }), err::kNoCurrentRecord);
  EXPECT_EQ(ThrownNumber([&] { rs.Field("m_name"); }), err::kNoCurrentRecord);
  rs.MoveLast();
  EXPECT_EQ(rs.Field("id"), Variant(int32_t{3}));
  rs.MoveFirst();
  // The same rule holds at the front: the first step back from row one gives Bof, the second
  // throws.
  rs.MovePrevious();
  EXPECT_TRUE(rs.Bof());
  EXPECT_EQ(ThrownNumber([&] { rs.MovePrevious(); }), err::kNoCurrentRecord);
  EXPECT_EQ(ThrownNumber([&] { rs.Field(size_t{0}); }), err::kNoCurrentRecord);
  rs.MoveFirst();
  EXPECT_TRUE(rs.HasField("Id"));
  EXPECT_FALSE(rs.HasField("m_money"));
  // MoveFirst has restored a current row, so these errors come from the column alone. With two
  // fields the valid positions are 0 and 1, which makes 2 the first bad one.
  EXPECT_EQ(ThrownNumber([&] { rs.Field("m_money"); }), err::kItemNotFound);
  EXPECT_EQ(ThrownNumber([&] { rs.Field(size_t{2}); }), err::kItemNotFound);

  rs.Close();
  // Closing twice is allowed, while even the simple state reads below throw once the set is
  // closed.
  rs.Close();
  EXPECT_EQ(ThrownNumber([&] { rs.RecordCount(); }), err::kOperationOnClosed);
  EXPECT_EQ(ThrownNumber([&] { rs.Eof(); }), err::kOperationOnClosed);
}

TEST_P(RecordsetNavigation, EmptySetIsAtBothEnds) {
  TestDatabase db(GetParam());
  Recordset rs;
  rs.Open("select * from member where id=?", db.conn(), CursorType::kKeyset, LockType::kReadOnly,
          {Variant(int16_t{5})});
  EXPECT_EQ(rs.RecordCount(), 0);
  EXPECT_TRUE(rs.Eof());
  EXPECT_TRUE(rs.Bof());
  EXPECT_EQ(rs.PageCount(), 0);
  // An empty set reports an unknown page, unlike a filled set that was moved past its end, which
  // reports kPosEof.
  EXPECT_EQ(rs.AbsolutePage(), Recordset::kPosUnknown);
}

TEST_P(RecordsetPaging, PagesGroupRowsBySize) {
  TestDatabase db(GetParam());
  AddMembers(db.conn(), 7);
  // Seven rows make 7 / page_size pages, rounded up, and a page starts at id (page - 1) *
  // page_size + 1. For size 3, page 3 starts at 2 * 3 + 1 = 7 and holds that single row.
  struct Case {
    int64_t page_size;
    int64_t page;
    int64_t pages;
    int32_t first_id;
  } cases[] = {
      {3, 1, 3, 1}, {3, 2, 3, 4}, {3, 3, 3, 7}, {1, 7, 7, 7}, {7, 1, 1, 1}, {10, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.page_size) + " page " + std::to_string(c.page));
    Recordset rs;
    rs.Open("select id from member order by id", db.conn(), CursorType::kKeyset, LockType::kReadOnly);
    rs.SetPageSize(c.page_size);
    EXPECT_EQ(rs.PageCount(), c.pages);
    // Setting the page also moves the current row to the first row of that page.
    rs.SetAbsolutePage(c.page);
    EXPECT_EQ(rs.AbsolutePage(), c.page);
    EXPECT_EQ(rs.Field("id"), Variant(c.first_id));
  }
  Recordset rs;
  rs.Open("select id from member order by id", db.conn(), CursorType::kKeyset, LockType::kReadOnly);
  rs.SetPageSize(3);
  EXPECT_EQ(ThrownNumber([&] { rs.SetAbsolutePage(4); }), err::kInvalidProcedureCall);
  EXPECT_EQ(ThrownNumber([&] { rs.SetAbsolutePage(0); }), err::kInvalidProcedureCall);
  EXPECT_EQ(ThrownNumber([&] { rs.SetPageSize(0); }), err::kInvalidProcedureCall);
  // Page 2 starts at id 4. Two moves reach id 6, still on page 2; the third reaches id 7 on page
  // 3, and the fourth runs past the end.
  rs.SetAbsolutePage(2);
  rs.MoveNext();
  rs.MoveNext();
  EXPECT_EQ(rs.AbsolutePage(), 2);
  rs.MoveNext();
  EXPECT_EQ(rs.AbsolutePage(), 3);
  rs.MoveNext();
  EXPECT_EQ(rs.AbsolutePage(), Recordset::kPosEof);
}

TEST_P(RecordsetUpdate, WritesChangedFieldsBackToTheTable) {
  TestDatabase db(GetParam());
  AddMembers(db.conn(), 2);
  Recordset rs;
  // The edits below make rows fail the m_lock=0 filter, yet they stay in the set and can be
  // visited again. The id is not selected either, so Update must find its row without help from
  // the visible fields.
  rs.Open("select m_name, m_lock, m_expire from member where m_lock=0 order by id", db.conn(),
          CursorType::kKeyset, LockType::kOptimistic);
  rs.MoveNext();
  rs.SetField("M_LOCK", Variant(int16_t{1}));
  rs.SetField("m_expire", Variant("2027-1-2"));
  EXPECT_EQ(rs.Field("m_lock"), Variant(int16_t{1}));  // the new value shows before Update
  rs.Update();
  EXPECT_EQ(db.conn().Scalar("select m_lock from member where id=2"), Variant(int32_t{1}));
  EXPECT_EQ(db.conn().Scalar("select m_expire from member where id=2"),
            Variant(DateTime::Parse("2027-01-02").value()));
  // Only the current row was written; member 1 keeps its old flag.
  EXPECT_EQ(db.conn().Scalar("select m_lock from member where id=1"), Variant(int32_t{0}));

  // Moving off an edited row saves it, as Update would.
  rs.MoveFirst();
  rs.SetField("m_lock", Variant(int16_t{1}));
  rs.MoveNext();
  EXPECT_EQ(db.conn().Scalar("select count(*) from member where m_lock=1"), Variant(int32_t{2}));

  // CancelUpdate drops an edit.
  rs.SetField("m_name", Variant("renamed"));
  rs.CancelUpdate();
  // After the cancel there is nothing left to write, and Update accepts that without an error.
  rs.Update();
  EXPECT_EQ(db.conn().Scalar("select count(*) from member where m_name='renamed'"), Variant(int32_t{0}));
}

TEST_P(RecordsetUpdate, ReadOnlyAndJoinedRowsRefuseUpdates) {
  TestDatabase db(GetParam());
  AddMembers(db.conn(), 1);
  Recordset ro;
  ro.Open("select m_lock from member", db.conn(), CursorType::kKeyset, LockType::kReadOnly);
  EXPECT_EQ(ThrownNumber([&] { ro.SetField("m_lock", Variant(int16_t{1})); }), err::kDatabase);
  EXPECT_EQ(ThrownNumber([&] { ro.AddNew(); }), err::kDatabase);
  // Query takes no lock type, and the recordset it returns refuses edits at SetField, before any
  // Update.
  auto query = db.conn().Query("select m_lock from member");
  EXPECT_EQ(ThrownNumber([&] { query->SetField("m_lock", Variant(int16_t{1})); }), err::kDatabase);
  Recordset joined;
  // The lock type would permit edits here, so the refusal comes from the join.
  joined.Open("select a.m_lock from member a join member b on a.id=b.id", db.conn(), CursorType::kKeyset,
              LockType::kOptimistic);
  EXPECT_EQ(ThrownNumber([&] { joined.SetField("m_lock", Variant(int16_t{1})); }), err::kDatabase);
  EXPECT_EQ(db.conn().Scalar("select m_lock from member"), Variant(int32_t{0}));
}

// The template change writes each item's enable flag through v_menu_templet.
TEST_P(RecordsetUpdate, WritesThroughTheMenuTemplateViewToOneItemOnly) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  conn.Execute(
      "insert into Templet_Menu(id, tm_href, l_code) values (1, 'about.htm', '02'), (2, 'news.htm', '04')");
  // Two members whose items look alike: the same page, the same flag.
  conn.Execute(
      "insert into menu(id, m_id, mn_index, mn_enable, mn_href, tm_id) values "
      "(10, 1, 1, 1, 'a.htm', 1), (11, 1, 2, 0, 'n.htm', 2), (12, 1, 3, 1, 'x.htm', 99), "
      "(20, 2, 1, 1, 'a.htm', 1)");
  Recordset rs;
  // Items 10 and 20 show the same tm_href and mn_enable, so the selected columns cannot tell them
  // apart. Item 12 names template 99, which does not exist, but the view still lists it, giving
  // three rows.
  rs.Open("select tm_href, mn_enable from v_menu_templet where m_id=? order by mn_index", conn,
          CursorType::kKeyset, LockType::kOptimistic, {Variant(int16_t{1})});
  ASSERT_EQ(rs.RecordCount(), 3);
  // These are the opposite of the stored flags 1, 0, 1, so each Update has a real change to make.
  // The count is asserted first because the loop indexes this array by row.
  const int32_t flags[] = {0, 1, 0};
  for (int64_t i = 0; i < rs.RecordCount(); ++i, rs.MoveNext()) {
    rs.SetField("mn_enable", Variant(flags[i]));
    rs.Update();
  }
  std::string enabled;
  for (const auto& row : conn.Select("select id, mn_enable from menu order by id").rows) {
    enabled += row[0].ToText() + "=" + row[1].ToText() + " ";
  }
  // Item 20 of the other member keeps its 1.
  EXPECT_EQ(enabled, "10=0 11=1 12=0 20=1 ");
}

TEST_P(RecordsetUpdate, ViewRowChangedSinceReadIsNotOverwritten) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  conn.Execute("insert into menu(id, m_id, mn_index, mn_enable, tm_id) values (10, 1, 1, 1, 0)");
  Recordset rs;
  rs.Open("select id, mn_enable from v_menu_templet where m_id=1", conn, CursorType::kKeyset,
          LockType::kOptimistic);
  // The row vanishes after the recordset has read it. SetField still succeeds because it only
  // changes the pending row; Update then finds nothing to write to and throws.
  conn.Execute("delete from menu where id=10");
  rs.SetField("mn_enable", Variant(int16_t{0}));
  EXPECT_EQ(ThrownNumber([&] { rs.Update(); }), err::kDatabase);
}

TEST_P(RecordsetUpdate, AddNewInsertsARow) {
  TestDatabase db(GetParam());
  Connection& conn = db.conn();
  Recordset rs;
  rs.Open("select * from online where username=?", conn, CursorType::kForwardOnly, LockType::kOptimistic,
          {Variant("anna")});
  ASSERT_TRUE(rs.Eof());
  // AddNew works although the set is empty and at Eof. After Update the new row is counted and
  // current, so its fields can be read without a move.
  rs.AddNew();
  rs.SetField("username", Variant("anna"));
  rs.SetField("startime", Variant(DateTime::Parse("2026-05-01 08:00:00").value()));
  rs.Update();
  EXPECT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Field("username"), Variant("anna"));
  EXPECT_EQ(conn.Scalar("select startime from online where username='ANNA'"),
            Variant(DateTime::Parse("2026-05-01 08:00:00").value()));
  // The new row can be edited in turn.
  rs.SetField("username", Variant("bert"));
  rs.Update();
  EXPECT_EQ(conn.Scalar("select username from online"), Variant("bert"));
}

TEST_P(RecordsetDispatch, PageScriptsReadAndWriteLateBound) {
  TestDatabase db(GetParam());
  AddMembers(db.conn(), 3);
  // The script arguments need a shared connection object, which db.conn() is not. Since it is a
  // separate connection, the later checks through db.conn() also show that the writes were
  // committed.
  auto conn = std::shared_ptr<Connection>(db.NewConnection());
  auto rs = std::make_shared<Recordset>();
  // Arguments follow the order of the typed Open: statement, connection, cursor type, lock type,
  // then an array of bound values. The bound 2 leaves members 2 and 3.
  Args open = {Variant("select id, m_name, m_lock from member where id>=? order by id"),
               Variant(std::shared_ptr<Dispatch>(conn)), Variant(int32_t{1}), Variant(int32_t{3}),
               Variant::FromArray({Variant(int16_t{2})})};
  rs->Invoke("Open", open);
  EXPECT_EQ(rs->GetProperty("recordcount"), Variant(int32_t{2}));
  EXPECT_EQ(rs->GetProperty("EOF"), Variant(false));
  Args by_name = {Variant("M_Name")};
  Args by_index = {Variant(int16_t{0})};
  EXPECT_EQ(rs->Invoke("Fields", by_name), Variant("m2"));
  EXPECT_EQ(rs->Invoke("item", by_index), Variant(int32_t{2}));
  // A property name that matches a column reads that field of the current row.
  EXPECT_EQ(rs->GetProperty("m_name"), Variant("m2"));
  Args assign = {Variant("m_lock"), Variant(int16_t{1})};
  // With a second argument, Fields assigns instead of reading.
  rs->Invoke("Fields", assign);
  Args none;
  rs->Invoke("Update", none);
  rs->Invoke("MoveNext", none);
  // No Update follows this assignment; the next MoveNext saves it, which brings the count of
  // locked members to two.
  rs->SetProperty("m_lock", Variant(int16_t{1}));
  rs->Invoke("MoveNext", none);
  EXPECT_EQ(rs->GetProperty("eof"), Variant(true));
  EXPECT_EQ(db.conn().Scalar("select count(*) from member where m_lock=1"), Variant(int32_t{2}));
  rs->SetProperty("PageSize", Variant(int32_t{1}));
  EXPECT_EQ(rs->GetProperty("PageCount"), Variant(int32_t{2}));
  // With one row per page, page 2 is member 3. Setting it also brings the recordset back from Eof.
  rs->SetProperty("AbsolutePage", Variant(int32_t{2}));
  EXPECT_EQ(rs->Invoke("Fields", by_name), Variant("m3"));
  rs->Invoke("Close", none);
  EXPECT_EQ(rs->GetProperty("State"), Variant(int32_t{0}));
  // The recordset is already closed, yet an unknown name is reported as such and not as an
  // operation on a closed object.
  EXPECT_EQ(ThrownNumber([&] { rs->GetProperty("Nonsense"); }), err::kUnknownMember);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST_P(RecordsetUpdate, MoneyColumnsTakeScriptNumbersAsAmounts) {
  TestDatabase db(GetParam());
  AddMembers(db.conn(), 1);
  Recordset rs;
  rs.Open("select m_money from member where id=1", db.conn(), CursorType::kKeyset, LockType::kOptimistic);
  // A plain integer means whole currency units: 350 is stored as the amount 350, not as 350 of the
  // smallest fraction.
  rs.SetField("m_money", Variant(int32_t{350}));
  rs.Update();
  EXPECT_EQ(db.conn().Scalar("select m_money from member where id=1"), Variant(Money::FromWhole(350)));
  rs.SetField("m_money", Variant("12.34"));
  rs.Update();
  EXPECT_EQ(db.conn().Scalar("select m_money from member where id=1"), Variant(Money::Parse("12.34").value()));
  // Bad text is refused when the field is set, without waiting for Update.
  EXPECT_THROW(rs.SetField("m_money", Variant("lots")), Error);
}

// A suite needs its own line here, or its tests have no backend to run on.
VELMORA_ON_BOTH_BACKENDS(RecordsetNavigation);
VELMORA_ON_BOTH_BACKENDS(RecordsetPaging);
VELMORA_ON_BOTH_BACKENDS(RecordsetUpdate);
VELMORA_ON_BOTH_BACKENDS(RecordsetDispatch);

}  // namespace
}  // namespace velmora
