// Header values built from a member's website row.
#include "generator/header_values.h"

#include <gtest/gtest.h>

namespace velmora::generator {
namespace {

// Checks the markup that BuildHeaderValues makes from a website row. RowOf turns a WebsiteRow into
// a Recordset with a single row, so no database is needed, and the fields of the result are
// compared as exact text. The last test calls BannerMarkup directly for the choice between Flash
// and image markup.
struct WebsiteRow {
  Variant logo, logo_href, logo_title, com_text_mode, company_text, company, banner, title, footnote, icp, icp_href;
};

// Column names and values are paired by position, so both lists have to keep the same order.
Recordset RowOf(const WebsiteRow& w) {
  QueryResult q;
  q.columns = {"w_Logo", "w_LogoHref", "w_LogoTitle", "w_UserComText", "w_CompanyText", "w_Company",
               "w_Banner", "w_Title", "w_FootNote", "w_ICP", "w_ICPHref"};
  q.rows.push_back({w.logo, w.logo_href, w.logo_title, w.com_text_mode, w.company_text, w.company, w.banner,
                    w.title, w.footnote, w.icp, w.icp_href});
  return Recordset(std::move(q));
}

TEST(HeaderValues, LinkedAndPlainForms) {
  // The values carry outer spaces to show that they are trimmed. Mode 1 selects the company text
  // over the picture.
  HeaderValues linked = BuildHeaderValues(RowOf({" /pic/logo.gif ", " http://a.example/ ", " Home ", int32_t{1},
                                                 " <b>安娜</b> ", "/pic/co.gif", " /pic/top.gif ", " 安娜的店 ",
                                                 " 版权所有 ", " 京ICP备05000001号 ", " http://icp.example/ "}));
  EXPECT_EQ(linked.logo, "<a href='http://a.example/' title='Home'><img src='/pic/logo.gif' border=0></a>");
  EXPECT_EQ(linked.company, "<b>安娜</b>");
  EXPECT_EQ(linked.banner, "<img src=/pic/top.gif >");
  EXPECT_EQ(linked.title, "安娜的店");
  EXPECT_EQ(linked.footnote, "版权所有");
  EXPECT_EQ(linked.icp, "<a href='http://icp.example/' target=_blank>京ICP备05000001号</a>");

  // A link of two spaces trims to nothing, so the logo loses its anchor and with it the title.
  // Mode "0", given as text, selects the company picture, and a Null banner leaves an empty src.
  HeaderValues plain = BuildHeaderValues(RowOf({"/pic/logo.gif", "  ", "ignored", "0", "text", " /pic/co.gif ",
                                                Variant::Null(), Variant::Null(), "", "京ICP备1号", Variant::Null()}));
  EXPECT_EQ(plain.logo, "<img src='/pic/logo.gif' border=0>");
  EXPECT_EQ(plain.company, "<img src='/pic/co.gif'>");
  EXPECT_EQ(plain.banner, "<img src= >");
  EXPECT_EQ(plain.title, "");
  EXPECT_EQ(plain.icp, "京ICP备1号");

  // A Null mode also takes the picture form, and an empty ICP gives no markup at all.
  HeaderValues empty_icp = BuildHeaderValues(RowOf({"", "", "", Variant::Null(), "", "", "", "", "", "", ""}));
  EXPECT_EQ(empty_icp.icp, "");
  EXPECT_EQ(empty_icp.company, "<img src=''>");
}

TEST(HeaderValues, FlashBannerOnlyForSwfEndingsInAnyCase) {
  std::string flash = BannerMarkup("top.SWF");
  EXPECT_EQ(flash,
            "<object classid=clsid:D27CDB6E-AE6D-11cf-96B8-444553540000 codebase=" + std::string(kFlashCabinetAddress) +
                ">\r<param name=movie value=top.SWF>\r   <param name=quality value=high>\r   <embed src=top.SWF "
                "quality=high pluginspage=" + std::string(kFlashPlayerPage) +
                " type=application/x-shockwave-flash></embed>\r  </object>\r");
  // The markup breaks its lines with \r alone.
  EXPECT_EQ(flash.find('\n'), std::string::npos);
  EXPECT_TRUE(kFlashCabinetAddress.ends_with("#version=6,0,29,0"));
  // The ending must be .swf with its dot and at the very end, so both of these names become
  // images.
  EXPECT_EQ(BannerMarkup("top.swf.gif"), "<img src=top.swf.gif >");
  EXPECT_EQ(BannerMarkup("swf"), "<img src=swf >");
}

}  // namespace
}  // namespace velmora::generator
