/*
 * Lists and changes the menu of a member's site, and brings the generated site into line after a
 * change. DoAction picks a handler from the form field "act"; the handler checks the form, writes
 * the menu rows and returns the message to show, or shows the error page and returns an empty
 * text. After a successful handler come the regeneration, the audit row and the commit, in that
 * order, and last the removal of pages noted by Delete. The menu statements are tied to owner_, so
 * an id from the form cannot reach another site's columns.
 */
#include "tools/member_columns.h"

#include "accounts/audit_log.h"

#include <filesystem>
#include <system_error>

#include "accounts/account_access.h"
#include "framework/request_guards.h"
#include "generator/create_web_site.h"
#include "platform/database/connection.h"
#include "platform/database/recordset.h"
#include "platform/file_system.h"
#include "platform/host/request.h"
#include "platform/host/server.h"
#include "tools/admin_editor.h"
#include "tools/typed_text.h"

namespace velmora {

const char* const kColumnNameMessage =
    "对不起，栏目名称不能为空，不能超过50个字，也不能含有引号、尖括号或反斜杠！";
const char* const kColumnFileNameMessage =
    "对不起，栏目的文件名只能由字母、数字、下划线和减号组成，并以 .asp、.htm 或 .html 结尾！";
const char* const kColumnFileTakenMessage = "对不起，这个文件名已被本网站的另一个栏目使用，请换一个！";
const char* const kColumnKindMessage = "对不起，请选择本网站模板提供的栏目类型！";
const char* const kColumnMissingMessage = "对不起，本网站没有这个栏目！";
const char* const kColumnParentMessage = "对不起，上级栏目必须是本网站的一级栏目！";
const char* const kColumnContentTooLongMessage = "对不起，栏目内容太长，不能超过 64 KB！";
const char* const kColumnActionMessage = "对不起，未知的栏目操作！";
const char* const kColumnRegeneratedMessage = "网站已重新生成。";
const char* const kColumnNoSiteYetMessage = "该会员还没有网站，生成网站后栏目生效。";

namespace {

std::string FormText(std::string_view name) {
  return CurrentPage().request->Form().Item(name).value_or("");
}

size_t Utf8Chars(const std::string& text) {
  size_t chars = 0;
  // Bytes of the form 10xxxxxx continue a character, so the six bytes of "栏目" count as 2.
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++chars;
  }
  return chars;
}

}  // namespace

bool IsValidColumnName(const std::string& name) {
  if (name.empty() || Utf8Chars(name) > kMaxColumnNameChars) return false;
  // The loop looks at bytes: the parts of a multi-byte character are 0x80 or higher and pass,
  // while line breaks and other control characters are refused.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\'' || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  }
  return true;
}

bool IsValidColumnFileName(const std::string& name) {
  if (name.size() > 100) return false;
  // The last dot splits the name, and what stands before it may hold no further dot or separator:
  // "News.HTM" passes, "a.b.htm", "../x.htm" and ".htm" do not.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = ToLowerAscii(name.substr(dot));
  if (extension != ".asp" && extension != ".htm" && extension != ".html") return false;
  for (size_t i = 0; i < dot; ++i) {
    char c = name[i];
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

MemberColumns::MemberColumns() : PageComponent("MemberColumns") {
  AddMethod("DoAction", [this](Args&) { return Variant(DoAction()); });
  AddMethod("Columns", [this](Args&) { return Columns(); });
  AddMethod("ColumnPages", [this](Args&) { return ColumnPages(); });
  AddMethod("Sites", [this](Args&) { return Sites(); });
}

void MemberColumns::OnPageStarted() { owner_ = TakeSiteOwner(); }

Variant MemberColumns::GetProperty(std::string_view name) {
  if (!owner_) return Variant();
  if (EqualsIgnoreCase(name, "MemberId")) return Variant(owner_->id);
  if (EqualsIgnoreCase(name, "MemberName")) return Variant(owner_->name);
  if (EqualsIgnoreCase(name, "OwnSite")) {
    Variant own = page().session->Get("UserID");
    return Variant(!own.IsEmptyOrNull() && own.IsNumeric() && own.ToDouble() == owner_->id);
  }
  return PageComponent::GetProperty(name);
}

// A sub-column sorts by its parent's index and id first. With A (id 5, index 1), B (id 6, index 2)
// and C under A (id 7, index 1), the leading keys are 1,5,0 for A, 1,5,1 for C and 2,6,0 for B,
// which gives A, C, B.
Variant MemberColumns::Columns() {
  if (!owner_) return Variant();
  // Each top-level column followed by its sub-columns; a sub-column whose parent is gone sorts as a
  // top-level one.
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select m.id, m.mn_parent, m.mn_index, m.mn_enable, m.mn_name, m.mn_href, m.mn_content, m.tm_id, "
      "t.tm_name, t.tm_href, t.l_code "
      "from menu m left join Templet_Menu t on t.id = m.tm_id "
      "left join menu p on p.id = m.mn_parent and p.m_id = m.m_id "
      "where m.m_id = ? "
      "order by coalesce(p.mn_index, m.mn_index), coalesce(p.id, m.id), "
      "case when p.id is null then 0 else 1 end, m.mn_index, m.id",
      {Variant(owner_->id)})));
}

// ColumnPages and PostedDetails both ask here, so the kinds offered are the kinds accepted.
std::string MemberColumns::Templet() { return SiteTemplet(*page().connection, owner_->id); }

Variant MemberColumns::ColumnPages() {
  if (!owner_) return Variant();
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select id, tm_name, tm_href, l_code from Templet_Menu where tm_templet = ? order by id", {Variant(Templet())})));
}

// The list follows the logged-in caller, not owner_: an administrator gets the members that have a
// website row, others only themselves and the members whose m_AgentName holds their id, again with
// a website row.
Variant MemberColumns::Sites() {
  if (!owner_) return Variant();
  const Caller caller = CallerOf(*page().session);
  const char* select = "select m.id, m.m_name from member m join website w on w.m_id = m.id ";
  std::shared_ptr<Recordset> sites;
  if (caller.level >= kAdministratorLevel) {
    sites = page().connection->Query(std::string(select) + "order by m.id");
  } else {
    sites = page().connection->Query(std::string(select) + "where m.id = ? or m.m_AgentName = ? order by m.id",
                                     {Variant(caller.id), Variant(caller.id)});
  }
  return Variant(std::shared_ptr<Dispatch>(sites));
}

std::string MemberColumns::DoAction() {
  if (!owner_) return "";
  const std::string act = FormText("act");
  std::string message;
  // The change and the regeneration it asks for stand or fall together: the change is committed
  // only once the site's files are written, so a failed write (a full disk, a read-only file)
  // leaves the columns as they were and the error reaches the page. Pages of deleted columns are
  // removed only after the commit.
  Transaction transaction(*page().connection);
  if (act == "add") {
    message = Add();
  } else if (act == "edit") {
    message = Edit();
  } else if (act == "up" || act == "down") {
    message = Move(act == "up");
  } else if (act == "enable" || act == "disable") {
    message = Enable(act == "enable");
  } else if (act == "remove") {
    message = Delete();
  } else {
    ShowError(kColumnActionMessage);
  }
  // A refused change ends here, before anything is regenerated, logged or committed.
  if (message.empty() || page().response->ended()) return "";
  message += Regenerate();
  AuditEntry entry = PageAudit(page(), kAuditColumns, owner_->id);
  entry.after = "act=" + act + " column=" + FormText("id");
  RecordAudit(*page().connection, entry);
  transaction.Commit();
  for (const std::string& href : deleted_pages_) DeletePage(href);
  deleted_pages_.clear();
  return message;
}

// Returns text that DoAction appends to the handler's message, as in "栏目已上移。网站已重新生成。". For a
// member without a website row nothing is generated, but the column change is still committed.
std::string MemberColumns::Regenerate() {
  if (page().connection->Scalar("select count(*) from website where m_id=?", {Variant(owner_->id)}).ToLong() == 0) {
    return kColumnNoSiteYetMessage;
  }
  CreateWebSite generation;
  generation.GenerateNewSite(Variant(owner_->id), owner_->name);
  return kColumnRegeneratedMessage;
}

// Looks the posted id up together with the owner's id, so a column of another site is reported as
// missing. It shows the error itself; callers only return an empty text.
std::optional<MemberColumns::Column> MemberColumns::PostedColumn() {
  std::optional<int32_t> id = ParsePlainId(TrimTypedText(FormText("id")));
  if (id) {
    QueryResult rows = page().connection->Select("select id, mn_parent, mn_href from menu where id=? and m_id=?",
                                                 {Variant(*id), Variant(owner_->id)});
    if (!rows.rows.empty()) {
      const auto& row = rows.rows.front();
      return Column{row[0].ToLong(), row[1].IsEmptyOrNull() ? 0 : row[1].ToLong(), TrimTypedText(row[2].TextOrEmpty())};
    }
  }
  ShowError(kColumnMissingMessage);
  return std::nullopt;
}

std::optional<MemberColumns::Details> MemberColumns::PostedDetails() {
  Details details;
  details.name = TrimTypedText(FormText("name"));
  if (!IsValidColumnName(details.name)) {
    ShowError(kColumnNameMessage);
    return std::nullopt;
  }
  std::optional<int32_t> tm_id = ParsePlainId(TrimTypedText(FormText("tm_id")));
  if (!tm_id || page().connection->Scalar("select count(*) from Templet_Menu where id=? and tm_templet=?",
                                          {Variant(*tm_id), Variant(Templet())})
                        .ToLong() != 1) {
    ShowError(kColumnKindMessage);
    return std::nullopt;
  }
  details.tm_id = *tm_id;
  details.content = TrimTypedText(FormText("content"));
  // This limit counts bytes, unlike that of the name: a Chinese character of three bytes counts
  // three times.
  if (details.content.size() > kMaxColumnContentBytes) {
    ShowError(kColumnContentTooLongMessage);
    return std::nullopt;
  }
  // The content fills the column's page; it may not plant server script there.
  if (HoldsServerScript(details.content)) {
    ShowError(kEditorIncludeMessage);
    return std::nullopt;
  }
  return details;
}

// The checks come before the single insert, so a refusal writes nothing. mn_href is set here and
// Edit leaves it alone, so a column keeps the file name it was added with.
std::string MemberColumns::Add() {
  Connection& db = *page().connection;
  std::optional<Details> details = PostedDetails();
  if (!details) return "";
  const std::string href = TrimTypedText(FormText("href"));
  if (!IsValidColumnFileName(href)) {
    ShowError(kColumnFileNameMessage);
    return "";
  }
  std::string parent_text = TrimTypedText(FormText("parent"));
  // An empty field means a top-level column (0). Another value must be the id of a column that is
  // itself top-level, which limits the menu to two levels.
  std::optional<int32_t> parent = parent_text.empty() ? std::optional<int32_t>(0) : ParsePlainId(parent_text);
  if (!parent || (*parent != 0 && db.Scalar("select count(*) from menu where id=? and m_id=? and mn_parent=0",
                                            {Variant(*parent), Variant(owner_->id)})
                                          .ToLong() != 1)) {
    ShowError(kColumnParentMessage);
    return "";
  }
  // Case and outer blanks are ignored, so "News.htm" blocks "news.HTM"; two columns with one file
  // name would share one page.
  if (db.Scalar("select count(*) from menu where m_id=? and lower(trim(mn_href))=lower(?)",
                {Variant(owner_->id), Variant(href)})
          .ToLong() != 0) {
    ShowError(kColumnFileTakenMessage);
    return "";
  }
  Variant last = db.Scalar("select max(mn_index) from menu where m_id=? and mn_parent=?",
                           {Variant(owner_->id), Variant(*parent)});
  // The new column goes last in its level: with indexes 1, 2 and 5 it gets 6, in an empty level 1.
  int32_t index = last.IsEmptyOrNull() ? 1 : last.ToLong() + 1;
  db.Execute(
      "insert into menu (m_id, mn_parent, mn_index, mn_enable, mn_name, mn_href, mn_content, tm_id) "
      "values (?, ?, ?, 1, ?, ?, ?, ?)",
      {Variant(owner_->id), Variant(*parent), Variant(index), Variant(details->name), Variant(href),
       Variant(details->content), Variant(details->tm_id)});
  return "栏目“" + details->name + "”已添加。";
}

// The file name, parent, position and enabled state stay as they are, even when the form posts
// them.
std::string MemberColumns::Edit() {
  std::optional<Column> column = PostedColumn();
  if (!column) return "";
  std::optional<Details> details = PostedDetails();
  if (!details) return "";
  page().connection->Execute("update menu set mn_name=?, tm_id=?, mn_content=? where id=? and m_id=?",
                             {Variant(details->name), Variant(details->tm_id), Variant(details->content),
                              Variant(column->id), Variant(owner_->id)});
  return "栏目“" + details->name + "”已保存。";
}

// Works on the columns with the same parent. Moving id 7 up in the order 4, 9, 7 swaps it with 9,
// and the new indexes are 1 for 4, 2 for 7 and 3 for 9. The first column moved up or the last
// moved down has no neighbour to swap with; the level is still renumbered and the usual message
// returned.
std::string MemberColumns::Move(bool up) {
  std::optional<Column> column = PostedColumn();
  if (!column) return "";
  Connection& db = *page().connection;
  // The level's order as shown, numbered afresh from 1 so that equal keys cannot stall a move.
  std::vector<int32_t> order;
  for (const auto& row : db.Select("select id from menu where m_id=? and mn_parent=? order by mn_index, id",
                                   {Variant(owner_->id), Variant(column->parent)})
                             .rows) {
    order.push_back(row[0].ToLong());
  }
  size_t at = 0;
  while (at < order.size() && order[at] != column->id) ++at;
  if (up && at > 0) std::swap(order[at], order[at - 1]);
  if (!up && at + 1 < order.size()) std::swap(order[at], order[at + 1]);
  for (size_t i = 0; i < order.size(); ++i) {
    db.Execute("update menu set mn_index=? where id=? and m_id=?",
               {Variant(static_cast<int32_t>(i + 1)), Variant(order[i]), Variant(owner_->id)});
  }
  return up ? "栏目已上移。" : "栏目已下移。";
}

// Only the row of the posted column changes; its sub-columns keep their own mn_enable.
std::string MemberColumns::Enable(bool on) {
  std::optional<Column> column = PostedColumn();
  if (!column) return "";
  page().connection->Execute("update menu set mn_enable=? where id=? and m_id=?",
                             {Variant(int32_t{on ? 1 : 0}), Variant(column->id), Variant(owner_->id)});
  return on ? "栏目已启用。" : "栏目已停用。";
}

std::string MemberColumns::Delete() {
  std::optional<Column> column = PostedColumn();
  if (!column) return "";
  Connection& db = *page().connection;
  // The file names are collected before the delete, because the rows are gone afterwards. One
  // level of sub-columns is enough, since Add accepts only a top-level parent.
  for (const auto& row : db.Select("select mn_href from menu where m_id=? and (id=? or mn_parent=?)",
                                   {Variant(owner_->id), Variant(column->id), Variant(column->id)})
                             .rows) {
    deleted_pages_.push_back(TrimTypedText(row[0].TextOrEmpty()));
  }
  db.Execute("delete from menu where m_id=? and (id=? or mn_parent=?)",
             {Variant(owner_->id), Variant(column->id), Variant(column->id)});
  return "栏目及其下级栏目和页面已删除。";
}

// Removes a deleted column's page from the member's folder: only a plain page file lying directly in
// the folder, and only when no remaining column of the site uses the same file.
void MemberColumns::DeletePage(const std::string& href) {
  // The name comes from the database, so it is checked again before it becomes part of a path; a
  // stored name with a separator ends here.
  if (!IsValidColumnFileName(href)) return;
  // The deleted rows are already gone, so a count above 0 means another column still uses the
  // file, compared without regard to case as in Add.
  if (page().connection->Scalar("select count(*) from menu where m_id=? and lower(trim(mn_href))=lower(?)",
                                {Variant(owner_->id), Variant(href)})
          .ToLong() != 0) {
    return;
  }
  std::unique_ptr<FileSystem> fs = page().server->CreateFileSystem();
  std::string folder = fs->Resolve(page().server->MapPath("/home/" + owner_->name));
  std::filesystem::path file = fs->Resolve(folder + "/" + href);
  std::error_code error;
  if (file.parent_path() != std::filesystem::path(folder)) return;
  // symlink_status looks at the name itself, so a link is left in place. A failed removal is
  // ignored, since the columns are already committed.
  if (std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::regular) {
    std::filesystem::remove(file, error);
  }
}

}  // namespace velmora
