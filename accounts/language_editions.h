// LanguageEditions (velmora.LanguageEditions): a member's language editions. An edition is an
// account of its own named like the member followed by "_Big5", "_Eng", "_Kor" or "_Jap", with its
// own website row, menu and folder "home/<member><suffix>"; the member's site links to the editions
// that exist when its language script is next generated.
//
//   var editions = Server.CreateObject("velmora.LanguageEditions");
//   var rs = editions.Editions(id);            // the member's edition accounts (id, m_name, ...)
//   var problem = editions.Add(id, "_Eng");    // "" when made
//   var problem = editions.Remove(id, "_Eng"); // "" when removed
//
// Add copies from the member: password (its stored hash, so the same login), agent, term, lock,
// common set, website row, menu items and attributes; then generates the edition's site. Remove
// deletes the edition's folder and its rows (the ledger keeps its bookings). Only a member (level
// 1) that is not itself an edition has editions. The caller must be allowed to act on the member
// (account_access.h); a refused caller goes to the error page and nothing changes. Add and Remove
// run only on a POST carrying the session's request token.
// Failure: statement and file errors reach the page. Thread-safety: one request's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/page_component.h"

namespace velmora {

inline constexpr char kEditionSuffixMessage[] =
    "语言版本只能是 _Big5、_Eng、_Kor 或 _Jap。";
inline constexpr char kEditionExistsMessage[] =
    "该语言版本已经存在，或者这个用户名已被其他账号使用。";
inline constexpr char kNoEditionMessage[] =
    "该语言版本不存在。";
inline constexpr char kEditionOwnerMessage[] =
    "只有会员账号（不是语言版本本身）可以有语言版本。";

class LanguageEditions : public PageComponent {
 public:
  LanguageEditions();

 private:
  struct Owner {
    int32_t id;
    std::string name;
  };
  // The member when the caller may act on it and it may have editions; else refuses (ShowError).
  std::optional<Owner> OwnerOf(const Variant& member_id);
  Variant Editions(const Variant& member_id);
  std::string Add(const Variant& member_id, const std::string& suffix);
  std::string Remove(const Variant& member_id, const std::string& suffix);
  void CopyMenu(int32_t from, int32_t to);
};

}  // namespace velmora
