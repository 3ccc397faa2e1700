/*
 * Creates, lists and removes the language editions of a member: separate member accounts named
 * after the owner plus a known suffix. Each page method starts with OwnerOf, which checks the
 * caller and the owner and yields nothing after a refusal. Add copies the owner's rows to a new
 * member id in one transaction and generates the site only after the commit. Remove goes the other
 * way, deleting the site first and the rows afterwards. Owner and edition are linked by name
 * alone, so the suffix rules decide what counts as an edition.
 */
#include "accounts/language_editions.h"

#include <map>

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/member_sites.h"
#include "framework/request_guards.h"
#include "generator/create_web_site.h"
#include "platform/database/recordset.h"
#include "platform/error.h"

namespace velmora {

namespace {

// The match is exact, including case, because the suffix becomes part of the edition's name.
bool IsEditionSuffix(std::string_view suffix) {
  for (std::string_view known : kEditionSuffixes) {
    if (known == suffix) return true;
  }
  return false;
}

bool HasEditionSuffix(std::string_view name) {
  for (std::string_view suffix : kEditionSuffixes) {
    // The name must be longer than the suffix, so a name that consists of the suffix alone does
    // not count as an edition. Case is ignored here, unlike in IsEditionSuffix.
    if (name.size() > suffix.size() && EqualsIgnoreCase(name.substr(name.size() - suffix.size()), suffix)) return true;
  }
  return false;
}

}  // namespace

LanguageEditions::LanguageEditions() : PageComponent("LanguageEditions") {
  AddMethod("Editions", [this](Args& a) { return Editions(Arg(a, 0)); });
  AddMethod("Add", [this](Args& a) { return Variant(Add(Arg(a, 0), Arg(a, 1).TextOrEmpty())); });
  AddMethod("Remove", [this](Args& a) { return Variant(Remove(Arg(a, 0), Arg(a, 1).TextOrEmpty())); });
}

std::optional<LanguageEditions::Owner> LanguageEditions::OwnerOf(const Variant& member_id) {
  PageContext& pc = page();
  int32_t id = 0;
  try {
    id = member_id.IsEmptyOrNull() ? 0 : static_cast<int32_t>(member_id.ToLong());
  } catch (const Error&) {
    id = 0;
  }
  // An id that is not positive skips the query; the empty result is then refused like an id
  // without a member row.
  QueryResult row = id > 0 ? pc.connection->Select("select m_name, m_level from member where id=?", {Variant(id)})
                           : QueryResult{};
  if (row.rows.empty() || !MayActOn(*pc.connection, CallerOf(*pc.session), id)) {
    ShowError(kNoAccessMessage);
    return std::nullopt;
  }
  Owner owner{id, row.rows[0][0].TextOrEmpty()};
  // Level 2 and above cannot own editions, and neither can an account whose name already ends in a
  // suffix, so no edition gets editions of its own. The name must also pass IsSafeName, since Add
  // and Remove use it to build the site's name.
  if (row.rows[0][1].ToLong() >= 2 || HasEditionSuffix(owner.name) || !MemberSites::IsSafeName(owner.name)) {
    ShowError(kEditionOwnerMessage);
    return std::nullopt;
  }
  return owner;
}

Variant LanguageEditions::Editions(const Variant& member_id) {
  std::optional<Owner> owner = OwnerOf(member_id);
  if (!owner) return Variant::Null();
  std::vector<Variant> names;
  std::string marks;
  // Binds one candidate name per known suffix; the query then returns just those that exist as
  // members.
  for (std::string_view suffix : kEditionSuffixes) {
    names.emplace_back(owner->name + std::string(suffix));
    marks += marks.empty() ? "?" : ",?";
  }
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select id, m_name, m_expire, m_lock from member where m_name in (" + marks + ") order by id", names)));
}

// Copies the menu under new ids. Add calls it inside its transaction, so a failed copy also undoes
// the new account.
void LanguageEditions::CopyMenu(int32_t from, int32_t to) {
  Connection& db = *page().connection;
  // Top-level items first, so that the second level can point at their new ids.
  QueryResult items = db.Select(
      "select id, mn_parent, mn_index, mn_enable, mn_name, mn_href, mn_target, mn_class, mn_content, tm_id "
      "from menu where m_id=? order by mn_parent, mn_index, id",
      {Variant(from)});
  // Maps the old id of each top-level item to its new one. If item 40 is copied as 90, a child
  // with mn_parent 40 is inserted with mn_parent 90. Second-level items are not entered, so
  // anything below them finds no parent and is skipped.
  std::map<int64_t, int32_t> new_ids;
  for (const auto& item : items.rows) {
    int64_t parent = item[1].ToLong();
    int32_t new_parent = 0;
    if (parent != 0) {
      auto found = new_ids.find(parent);
      if (found == new_ids.end()) continue;  // an item whose parent is gone is not shown either
      new_parent = found->second;
    }
    db.Execute("insert into menu (m_id, mn_parent, mn_index, mn_enable, mn_name, mn_href, mn_target, mn_class, "
               "mn_content, tm_id) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {Variant(to), Variant(new_parent), item[2], item[3], item[4], item[5], item[6], item[7], item[8],
                item[9]});
    if (parent == 0) {
      // Takes the highest id of the new account as the row just inserted, which relies on ids
      // growing with each insert.
      new_ids[item[0].ToLong()] = static_cast<int32_t>(
          db.Scalar("select max(id) from menu where m_id=?", {Variant(to)}).ToLong());
    }
  }
}

std::string LanguageEditions::Add(const Variant& member_id, const std::string& suffix) {
  std::optional<Owner> owner = OwnerOf(member_id);
  if (!owner) return "";
  if (!IsEditionSuffix(suffix)) return kEditionSuffixMessage;
  Connection& db = *page().connection;
  const std::string name = owner->name + suffix;
  int32_t edition_id = 0;
  bool locked = false;
  {
    Transaction transaction(db);
    // Compares without case, so a name differing only in case also blocks the edition. Returning
    // from here leaves the transaction uncommitted, with nothing written yet.
    if (db.Scalar("select count(*) from member where lower(m_name)=lower(?)", {Variant(name)}).ToLong() > 0) {
      return kEditionExistsMessage;
    }
    // Rows are read and written with plain values, so no backend has to guess a parameter's type.
    QueryResult member = db.Select(
        "select m_password, m_expire, m_lock, m_AgentName, shuju, pifu from member where id=?", {Variant(owner->id)});
    if (member.rows.empty()) return kNoEditionMessage;
    const std::vector<Variant>& m = member.rows[0];
    // The edition takes over the owner's password value, term and lock state, but starts at level
    // 1 with m_money and m_webprice at 0.
    db.Execute(
        "insert into member (m_name, m_password, m_level, m_regdate, m_expire, m_lock, m_money, m_webprice, "
        "m_AgentName, shuju, pifu) values (?, ?, 1, getdate(), ?, ?, 0, 0, ?, ?, ?)",
        {Variant(name), m[0], m[1], m[2], m[3], m[4], m[5]});
    edition_id = static_cast<int32_t>(db.Scalar("select id from member where m_name=?", {Variant(name)}).ToLong());
    // Kept for the step after the commit, where the new site may have to be closed.
    locked = m[2].ToLong() != 0;
    static constexpr const char* kWebsiteColumns =
        "w_templet, w_Logo, w_LogoHref, w_LogoTitle, w_UserComText, w_CompanyText, w_Company, w_Banner, w_Title, "
        "w_FootNote, w_ICP, w_ICPHref";
    QueryResult website =
        db.Select(std::string("select ") + kWebsiteColumns + " from website where m_id=?", {Variant(owner->id)});
    if (!website.rows.empty()) {
      // The new id comes first, then the 12 columns in the order of kWebsiteColumns, which makes
      // 13 values for 13 marks. A column added to the list needs another mark in the insert.
      // w_domain is left empty, not copied from the owner.
      std::vector<Variant> values = {Variant(edition_id)};
      values.insert(values.end(), website.rows[0].begin(), website.rows[0].end());
      db.Execute(std::string("insert into website (m_id, ") + kWebsiteColumns +
                     ", w_domain) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')",
                 values);
    }
    // Inserts nothing when the owner has no row in website_extra.
    db.Execute(
        "insert into website_extra (m_id, w_Description, w_Keywords, w_HomeText) "
        "select ?, w_Description, w_Keywords, w_HomeText from website_extra where m_id=?",
        {Variant(edition_id), Variant(owner->id)});
    CopyMenu(owner->id, edition_id);
    QueryResult attributes =
        db.Select("select k_type, k_name, k_value from attrib where m_id=? order by id", {Variant(owner->id)});
    for (const auto& a : attributes.rows) {
      db.Execute("insert into attrib (m_id, k_type, k_name, k_value) values (?, ?, ?, ?)",
                 {Variant(edition_id), a[0], a[1], a[2]});
    }
    transaction.Commit();
  }
  // Without a website row the edition stays an account with no generated site. This runs after the
  // commit, so an error in the generation leaves the edition's rows stored.
  if (db.Scalar("select count(*) from website where m_id=?", {Variant(edition_id)}).ToLong() > 0) {
    CreateWebSite generation;
    generation.GenerateNewSite(Variant(edition_id), name);
    // A locked member's edition is closed like the member's own site.
    if (locked) MemberSites(*page().server).CloseSite(name);
  }
  return "";
}

std::string LanguageEditions::Remove(const Variant& member_id, const std::string& suffix) {
  std::optional<Owner> owner = OwnerOf(member_id);
  if (!owner) return "";
  if (!IsEditionSuffix(suffix)) return kEditionSuffixMessage;
  Connection& db = *page().connection;
  const std::string name = owner->name + suffix;
  Variant id = db.Scalar("select id from member where m_name=?", {Variant(name)});
  if (id.IsEmptyOrNull()) return kNoEditionMessage;
  const Variant edition_id(static_cast<int32_t>(id.ToLong()));
  // Runs before the transaction: if it throws, the member row is still there and Remove can find
  // the edition again.
  MemberSites(*page().server).DeleteSite(name);
  Transaction transaction(db);
  for (std::string_view table : {"menu", "website", "attrib", "web_admin"}) {
    db.Execute("delete from " + std::string(table) + " where m_id=?", {edition_id});
  }
  // This table holds login names, not member ids, so the row is matched by name.
  db.Execute("delete from online where username=?", {Variant(name)});
  db.Execute("delete from member where id=?", {edition_id});
  transaction.Commit();
  return "";
}

}  // namespace velmora
