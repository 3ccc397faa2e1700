/*
 * Turns one `website` row into the header texts, several of them finished markup.
 * BuildHeaderValues trims the columns and picks each variant by an empty address or a flag, while
 * BannerMarkup picks by the file ending. The row is only read, not moved.
 */
#include "generator/header_values.h"

#include "generator/generator_text.h"
#include "platform/component/dispatch.h"

namespace velmora::generator {
namespace {

// NULL, empty and non-numeric values are ruled out before the conversion and count as "not one".
bool EqualsOne(const Variant& value) {
  if (value.IsEmptyOrNull() || !value.IsNumeric()) return false;
  return value.ToDouble() == 1.0;
}

}  // namespace

std::string BannerMarkup(std::string_view banner) {
  std::string b(banner);
  // The length test must come first: for a shorter text size() - 4 wraps around and substr throws.
  // "AD.SWF" matches, while "ad.swf?x=1" ends in "?x=1" and becomes a picture.
  if (b.size() >= 4 && ToLowerAscii(b.substr(b.size() - 4)) == ".swf") {
    return "<object classid=clsid:D27CDB6E-AE6D-11cf-96B8-444553540000 codebase=" +
           std::string(kFlashCabinetAddress) + ">\r" + "<param name=movie value=" + b + ">\r" +
           "   <param name=quality value=high>\r" + "   <embed src=" + b +
           " quality=high pluginspage=" + std::string(kFlashPlayerPage) +
           " type=application/x-shockwave-flash></embed>\r" + "  </object>\r";
  }
  return "<img src=" + b + " >";
}

HeaderValues BuildHeaderValues(const Recordset& row) {
  HeaderValues v;
  std::string logo_href = TrimmedText(row.Field("w_LogoHref"));
  std::string logo = TrimmedText(row.Field("w_Logo"));
  // w_LogoTitle is read only in the linked variant, as the title belongs to the link.
  if (!logo_href.empty()) {
    v.logo = "<a href='" + logo_href + "' title='" + TrimmedText(row.Field("w_LogoTitle")) + "'><img src='" +
             logo + "' border=0></a>";
  } else {
    v.logo = "<img src='" + logo + "' border=0>";
  }
  // The flag decides whether the company is shown as text or as a picture address.
  if (EqualsOne(row.Field("w_UserComText"))) {
    v.company = TrimmedText(row.Field("w_CompanyText"));
  } else {
    v.company = "<img src='" + TrimmedText(row.Field("w_Company")) + "'>";
  }
  v.banner = BannerMarkup(TrimmedText(row.Field("w_Banner")));
  v.title = TrimmedText(row.Field("w_Title"));
  v.footnote = TrimmedText(row.Field("w_FootNote"));
  std::string icp_href = TrimmedText(row.Field("w_ICPHref"));
  std::string icp = TrimmedText(row.Field("w_ICP"));
  v.icp = icp_href.empty() ? icp : "<a href='" + icp_href + "' target=_blank>" + icp + "</a>";
  return v;
}

}  // namespace velmora::generator
