// SiteDomains (velmora.SiteDomains): the domain names bound to a member's site and to each of its
// language editions. Each site (the member's own account or an edition's) has at most one primary
// name, which is written into its website row's w_domain (the language script links to it), and any
// number of aliases, which the front answers with a permanent redirect to the primary name.
//
//   var domains = Server.CreateObject("velmora.SiteDomains");
//   var sites = domains.Sites(id);                         // the member and its editions (id, m_name, m_lock)
//   var names = domains.Names(id);                         // d_name, d_kind (0 primary, 1 alias), m_id, m_name, created
//   var problem = domains.Bind(id, site_id, "www.dora-garden.cn", 0);   // "" when bound
//   var problem = domains.Unbind(id, "www.dora-garden.cn");             // "" when unbound
//   var state = domains.CertificateState("www.dora-garden.cn");        // "有效期至 2027-04-04", "证书申请失败：..."
//
// CertificateState reads what the certificate orders of the servers wrote into certificate_state
// (pending, valid until, the last error in their words); "" for a name the caller may not manage.
//
// Names are stored as NormalizeDomainName gives them. Refused: a malformed name, one of the
// installation's own host names (host_names, the host of the domain setting) or a name under its
// site_suffix, a name bound to another site, a second primary name, an alias of a site without a
// primary name. Unbinding a primary name unbinds the site's aliases with it. After a change the
// front of this host is told at once (MarkSiteNamesChanged); other hosts on the database read the
// names again within seconds.
// Who: the member itself, its agent and the administrator (account_access.h, checked on the member
// whose editions they are); a refused caller goes to the error page and nothing changes. Bind and
// Unbind run only on a POST carrying the session's request token.
// Failure: statement errors reach the page. Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/page_component.h"

namespace velmora {

inline constexpr char kDomainOwnerMessage[] = "只有会员账号（不是语言版本本身）可以绑定域名。";
inline constexpr char kDomainSiteMessage[] = "该网站不属于这个会员。";
inline constexpr char kDomainOwnHostMessage[] = "这是本系统自己的域名，不能绑定到会员网站。";
inline constexpr char kDomainTakenMessage[] = "该域名已绑定到其他网站。";
inline constexpr char kDomainAlreadyMessage[] = "该域名已绑定到这个网站。";
inline constexpr char kDomainHasPrimaryMessage[] = "该网站已有主域名，请先解除原来的主域名。";
inline constexpr char kDomainNoPrimaryMessage[] = "请先为该网站绑定主域名，再添加别名。";
inline constexpr char kDomainNotBoundMessage[] = "该域名没有绑定到这个会员的网站。";
inline constexpr char kCertificateNoneMessage[] = "尚未申请证书";
inline constexpr char kCertificatePendingMessage[] = "正在申请证书";
inline constexpr char kCertificateValidMessage[] = "证书有效期至 ";
inline constexpr char kCertificateRenewalFailedMessage[] = "续期失败：";
inline constexpr char kCertificateFailedMessage[] = "证书申请失败：";

class SiteDomains : public PageComponent {
 public:
  SiteDomains();

 private:
  struct Owner {
    int32_t id;
    std::string name;
  };
  std::optional<Owner> OwnerOf(const Variant& member_id);
  // The ids of the owner's own account and of its editions' accounts.
  std::vector<int32_t> SiteIds(const Owner& owner);
  Variant Sites(const Variant& member_id);
  Variant Names(const Variant& member_id);
  std::string Bind(const Variant& member_id, const Variant& site_id, const std::string& name, const Variant& kind);
  std::string Unbind(const Variant& member_id, const std::string& name);
  std::string CertificateState(const std::string& name);
  // Whether the normalized name is one of the installation's own.
  bool IsOwnHostName(const std::string& name);
};

}  // namespace velmora
