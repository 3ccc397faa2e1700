/*
 * Binds domain names to the sites of a member and reports on their certificates. The listing and
 * changing methods start with OwnerOf, which turns the given id into a permitted owner account;
 * AccountNames then derives the possible edition accounts by appending suffixes to the owner's
 * name. Bind and Unbind change site_domain, website and the audit log in one transaction and
 * signal the front after the commit. CertificateState goes the other way, from a name to its site
 * and from there to the owner. Names are normalized before they are compared or stored, because
 * the comparisons here are exact.
 */
#include "accounts/site_domains.h"

#include "accounts/audit_log.h"

#include <algorithm>

#include "accounts/account_access.h"
#include "accounts/account_messages.h"
#include "accounts/member_sites.h"
#include "framework/request_guards.h"
#include "platform/database/recordset.h"
#include "platform/domain_name.h"
#include "platform/error.h"
#include "platform/site_names_changed.h"

namespace velmora {
namespace {

bool HasEditionSuffix(std::string_view name) {
  for (std::string_view suffix : kEditionSuffixes) {
    // The name must be longer than the suffix, so a name that consists of nothing but the suffix
    // is not taken for an edition.
    if (name.size() > suffix.size() && EqualsIgnoreCase(name.substr(name.size() - suffix.size()), suffix)) return true;
  }
  return false;
}

int32_t IdOf(const Variant& value) {
  try {
    // Null, empty and non-numeric values all become 0. For an id that means none; for Bind's kind
    // it means a primary name.
    return value.IsEmptyOrNull() ? 0 : static_cast<int32_t>(value.ToLong());
  } catch (const Error&) {
    return 0;
  }
}

// The names of the owner's own account and its possible editions, as bound parameters, and the
// placeholders for them.
std::vector<Variant> AccountNames(const std::string& owner, std::string& marks) {
  // Values and marks grow in step: an owner and two suffixes would give three names and "?,?,?".
  // The names travel as parameters and never enter the SQL text.
  std::vector<Variant> names{Variant(owner)};
  marks = "?";
  for (std::string_view suffix : kEditionSuffixes) {
    names.emplace_back(owner + std::string(suffix));
    marks += ",?";
  }
  return names;
}

// The host of the installation's "domain" setting ("http://sites.example.com:8080/" -> its host).
std::string HostOfAddress(std::string_view address) {
  // In the example "://" is found at 4, so the rest starts at 7 as "sites.example.com:8080/";
  // cutting at the slash leaves "sites.example.com:8080" for HostOfHeader. Without a slash, find
  // gives npos and the whole rest is kept.
  size_t scheme = address.find("://");
  std::string_view rest = scheme == std::string_view::npos ? address : address.substr(scheme + 3);
  rest = rest.substr(0, rest.find('/'));
  std::optional<std::string> host = HostOfHeader(rest);
  return host ? *host : std::string();
}

}  // namespace

SiteDomains::SiteDomains() : PageComponent("SiteDomains") {
  AddMethod("Sites", [this](Args& a) { return Sites(Arg(a, 0)); });
  AddMethod("Names", [this](Args& a) { return Names(Arg(a, 0)); });
  AddMethod("Bind", [this](Args& a) {
    return Variant(Bind(Arg(a, 0), Arg(a, 1), Arg(a, 2).TextOrEmpty(), Arg(a, 3)));
  });
  AddMethod("Unbind", [this](Args& a) { return Variant(Unbind(Arg(a, 0), Arg(a, 1).TextOrEmpty())); });
  AddMethod("CertificateState", [this](Args& a) { return Variant(CertificateState(Arg(a, 0).TextOrEmpty())); });
}

std::string SiteDomains::CertificateState(const std::string& name) {
  std::optional<std::string> normalized = NormalizeDomainName(name, nullptr);
  if (!normalized) return "";
  Connection& db = *page().connection;
  // Only for a name bound to a site the caller may manage: the member's own account or edition.
  QueryResult site = db.Select("select m.id, m.m_name from site_domain d join member m on m.id = d.m_id where d.d_name=?",
                               {Variant(*normalized)});
  if (site.rows.empty()) return "";
  const Caller caller = CallerOf(*page().session);
  std::string owner = site.rows[0][1].TextOrEmpty();
  // Cutting the suffix off an edition's name gives the owner's name. The break ends the loop after
  // one suffix, so the shortened name is not cut again.
  for (std::string_view suffix : kEditionSuffixes) {
    if (owner.size() > suffix.size() && EqualsIgnoreCase(std::string_view(owner).substr(owner.size() - suffix.size()), suffix)) {
      owner.resize(owner.size() - suffix.size());
      break;
    }
  }
  Variant owner_id = db.Scalar("select id from member where m_name=?", {Variant(owner)});
  // Rights on either account are enough: the one that holds the name, or the owner derived from
  // it. An owner that does not exist adds no right.
  if (!MayActOn(db, caller, static_cast<int32_t>(site.rows[0][0].ToLong())) &&
      (owner_id.IsEmptyOrNull() || !MayActOn(db, caller, static_cast<int32_t>(owner_id.ToLong())))) {
    return "";
  }
  // Written by the certificate orders of whichever host looked at the name last.
  QueryResult row = db.Select("select c_state, c_valid_until, c_error from certificate_state where c_name=?",
                              {Variant(*normalized)});
  if (row.rows.empty()) return kCertificateNoneMessage;
  const std::string state = row.rows[0][0].TextOrEmpty();
  const std::string error = row.rows[0][2].TextOrEmpty();
  std::string until;
  // The first ten characters hold the date alone, as in "2027-04-04".
  if (!row.rows[0][1].IsEmptyOrNull()) until = row.rows[0][1].ToDate().ToSqlText().substr(0, 10);
  std::string text;
  if (state == "valid") {
    text = kCertificateValidMessage + until;
    // An error beside a valid state concerns the renewal, so the end date is still shown and the
    // error follows in brackets.
    if (!error.empty()) text += "（" + std::string(kCertificateRenewalFailedMessage) + error + "）";
  } else if (state == "failed") {
    text = kCertificateFailedMessage + error;
  } else {
    // Any state other than valid or failed is shown as pending, with the last error if there is
    // one.
    text = kCertificatePendingMessage;
    if (!error.empty()) text += "（" + error + "）";
  }
  return text;
}

std::optional<SiteDomains::Owner> SiteDomains::OwnerOf(const Variant& member_id) {
  PageContext& pc = page();
  const int32_t id = IdOf(member_id);
  // An id of 0 or less skips the query; the empty result then meets the same refusal as an unknown
  // member.
  QueryResult row = id > 0 ? pc.connection->Select("select m_name, m_level from member where id=?", {Variant(id)})
                           : QueryResult{};
  if (row.rows.empty() || !MayActOn(*pc.connection, CallerOf(*pc.session), id)) {
    ShowError(kNoAccessMessage);
    return std::nullopt;
  }
  Owner owner{id, row.rows[0][0].TextOrEmpty()};
  // The owner's name must be bare, because edition names are built by appending suffixes to it.
  // Accounts of level 2 and above are refused as well.
  if (row.rows[0][1].ToLong() >= 2 || HasEditionSuffix(owner.name) || !MemberSites::IsSafeName(owner.name)) {
    ShowError(kDomainOwnerMessage);
    return std::nullopt;
  }
  return owner;
}

std::vector<int32_t> SiteDomains::SiteIds(const Owner& owner) {
  std::string marks;
  std::vector<Variant> names = AccountNames(owner.name, marks);
  QueryResult rows = page().connection->Select("select id from member where m_name in (" + marks + ")", names);
  std::vector<int32_t> ids;
  // Suffixes without an account yield no row, so a member without editions gets just its own id.
  for (const auto& row : rows.rows) ids.push_back(static_cast<int32_t>(row[0].ToLong()));
  return ids;
}

Variant SiteDomains::Sites(const Variant& member_id) {
  std::optional<Owner> owner = OwnerOf(member_id);
  // Null tells the script that there is no recordset to walk through.
  if (!owner) return Variant::Null();
  std::string marks;
  std::vector<Variant> names = AccountNames(owner->name, marks);
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select id, m_name, m_lock from member where m_name in (" + marks + ") order by id", names)));
}

Variant SiteDomains::Names(const Variant& member_id) {
  std::optional<Owner> owner = OwnerOf(member_id);
  if (!owner) return Variant::Null();
  std::string marks;
  std::vector<Variant> names = AccountNames(owner->name, marks);
  // Sorting by d_kind within a site puts the primary name (0) ahead of its aliases (1).
  return Variant(std::shared_ptr<Dispatch>(page().connection->Query(
      "select d.d_name, d.d_kind, d.m_id, m.m_name, d.created from site_domain d join member m on m.id = d.m_id "
      "where m.m_name in (" + marks + ") order by m.id, d.d_kind, d.d_name",
      names)));
}

bool SiteDomains::IsOwnHostName(const std::string& name) {
  const Installation& inst = page().server->installation();
  if (std::find(inst.host_names.begin(), inst.host_names.end(), name) != inst.host_names.end()) return true;
  if (!inst.domain.empty() && HostOfAddress(inst.domain) == name) return true;
  // Names under the suffix are the installation's "<member>.<suffix>" names.
  const std::string& suffix = inst.site_suffix;
  // The dot test keeps lookalikes apart. With the suffix "sites.example.com" (17 characters),
  // "dora.sites.example.com" (22) has its dot at 22-17-1=4 and is the installation's own;
  // "mysites.example.com" (19) has "y" at 1 and is not.
  return !suffix.empty() &&
         (name == suffix || (name.size() > suffix.size() && name.ends_with(suffix) &&
                             name[name.size() - suffix.size() - 1] == '.'));
}

std::string SiteDomains::Bind(const Variant& member_id, const Variant& site_id, const std::string& name,
                              const Variant& kind) {
  std::optional<Owner> owner = OwnerOf(member_id);
  if (!owner) return "";
  const int32_t site = IdOf(site_id);
  std::vector<int32_t> sites = SiteIds(*owner);
  // OwnerOf vouches only for the member, so the site id is checked separately; otherwise rights on
  // one member would open any site.
  if (std::find(sites.begin(), sites.end(), site) == sites.end()) return kDomainSiteMessage;
  std::string why;
  std::optional<std::string> normalized = NormalizeDomainName(name, &why);
  if (!normalized) return "域名不正确：" + why;
  if (IsOwnHostName(*normalized)) return kDomainOwnHostMessage;
  const bool alias = IdOf(kind) != 0;

  Connection& db = *page().connection;
  {
    Transaction transaction(db);
    // A row whose account is gone binds nothing any more.
    db.Execute("delete from site_domain where d_name=? and m_id not in (select id from member)",
               {Variant(*normalized)});
    Variant holder = db.Scalar("select m_id from site_domain where d_name=?", {Variant(*normalized)});
    if (!holder.IsEmptyOrNull()) return holder.ToLong() == site ? kDomainAlreadyMessage : kDomainTakenMessage;
    // A primary name needs a count of 0 and an alias a count above 0, which keeps one primary name
    // per site and no alias without a target.
    const int64_t primaries =
        db.Scalar("select count(*) from site_domain where m_id=? and d_kind=0", {Variant(site)}).ToLong();
    if (!alias && primaries > 0) return kDomainHasPrimaryMessage;
    if (alias && primaries == 0) return kDomainNoPrimaryMessage;
    db.Execute("insert into site_domain (d_name, m_id, d_kind, created) values (?, ?, ?, getdate())",
               {Variant(*normalized), Variant(site), Variant(alias ? 1 : 0)});
    // Only a primary name goes into w_domain; an alias leaves the site's links unchanged.
    if (!alias) db.Execute("update website set w_domain=? where m_id=?", {Variant(*normalized), Variant(site)});
    AuditEntry entry = PageAudit(page(), kAuditDomain, site);
    entry.after = std::string(alias ? "alias " : "primary ") + *normalized;
    RecordAudit(db, entry);
    transaction.Commit();
  }
  // Signalled after the commit, so that a front reading at once finds the new row.
  MarkSiteNamesChanged(page().server->installation().data_dir);
  return "";
}

std::string SiteDomains::Unbind(const Variant& member_id, const std::string& name) {
  std::optional<Owner> owner = OwnerOf(member_id);
  if (!owner) return "";
  std::optional<std::string> normalized = NormalizeDomainName(name, nullptr);
  if (!normalized) return kDomainNotBoundMessage;
  Connection& db = *page().connection;
  std::vector<int32_t> sites = SiteIds(*owner);
  {
    Transaction transaction(db);
    QueryResult row = db.Select("select m_id, d_kind from site_domain where d_name=?", {Variant(*normalized)});
    if (row.rows.empty()) return kDomainNotBoundMessage;
    const int32_t site = static_cast<int32_t>(row.rows[0][0].ToLong());
    // A name held by another member's site gets the same answer as an unbound one, so the message
    // does not reveal it.
    if (std::find(sites.begin(), sites.end(), site) == sites.end()) return kDomainNotBoundMessage;
    if (row.rows[0][1].ToLong() == 0) {
      // The primary name goes with the site's aliases, which would redirect nowhere.
      db.Execute("delete from site_domain where m_id=?", {Variant(site)});
      // w_domain is cleared together with the rows, or the site would go on linking to a name no
      // longer bound.
      db.Execute("update website set w_domain='' where m_id=?", {Variant(site)});
    } else {
      db.Execute("delete from site_domain where d_name=?", {Variant(*normalized)});
    }
    AuditEntry entry = PageAudit(page(), kAuditDomain, site);
    // The kind comes from the row read before the deletes, as the table no longer holds it.
    entry.before = std::string(row.rows[0][1].ToLong() == 0 ? "primary " : "alias ") + *normalized;
    RecordAudit(db, entry);
    transaction.Commit();
  }
  MarkSiteNamesChanged(page().server->installation().data_dir);
  return "";
}

}  // namespace velmora
