// HeaderValues: the member's header texts that fill the header placeholders of every root page,
// built from the member's `website` row.
//
//   HeaderValues v = BuildHeaderValues(website_row);   // recordset positioned on the row
//   v.logo == "<img src='/pic/logo.gif' border=0>"
//
// Values are markup put into pages as they are; nothing is escaped. A NULL column counts as empty
// text. Throws velmora::Error kItemNotFound when the row lacks one of the columns used.
#pragma once

#include <string>
#include <string_view>

#include "platform/database/recordset.h"

namespace velmora::generator {

struct HeaderValues {
  std::string logo;
  std::string company;
  std::string banner;
  std::string title;
  std::string footnote;
  std::string icp;
};

// Addresses of the Flash player named in the banner markup of a ".swf" banner.
inline constexpr std::string_view kFlashCabinetAddress =
    "http://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=6,0,29,0";
inline constexpr std::string_view kFlashPlayerPage = "http://www.macromedia.com/go/getflashplayer";

HeaderValues BuildHeaderValues(const Recordset& website_row);

// The banner markup for an already trimmed banner address: five CR-separated lines of Flash markup
// when it ends in ".swf" (any case), otherwise one picture tag.
std::string BannerMarkup(std::string_view banner);

}  // namespace velmora::generator
