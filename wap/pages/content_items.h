// Shared pieces of the content pages (newslist, showcontent, shownews): the item query and the
// texts they have in common.
#pragma once

#include <string>
#include <string_view>

namespace velmora::wap {

// The plain text shown when a class or an item has nothing to show.
inline constexpr const char* kNoContent = "没有相关内容";
// The title of pages that have no name of their own to show.
inline constexpr const char* kSiteTitle = "Orvanta网络";

// Opens the page's shared recordset on the v_wap_contents rows whose column (cid or id) equals
// the request value "id" as a 32-bit number (numeric text rounded, halves to the even neighbour).
void OpenContentItems(std::string_view column);

// The page title for a class reached without items: the request value "classname" as character
// references ("$" doubled first in WML, where it would start a variable reference).
std::string RequestedClassTitle();

}  // namespace velmora::wap
