// The closed mobile site in the page start of the wap library: a locked member's pages answer only
// the closed card (the same document, headers and markup choice as the script pages' closed-site
// include), whatever form of the member's number the request carries; an unlocked or unknown
// member's pages go on, and ids that are no whole number fail as before.
#include <gtest/gtest.h>

#include <string>

#include "tests/wap/wap_fixture.h"

namespace velmora::wap_test {
namespace {

constexpr const char* kXhtmlCard =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" "
    "\"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">\r\n"
    "<html "
    "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>&#32593;&#31449;&#24050;&#20851;&#38381;</title>"
    "</head><body><p "
    "id=\"site-closed\">&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;&#65292;&#35831;&#19982;"
    "&#32593;&#31449;&#31649;&#29702;&#21592;&#32852;&#31995;&#12290;</p></body></html>\r\n";
constexpr const char* kWmlCard =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">\r\n"
    "<wml><card id=\"closed\" title=\"&#32593;&#31449;&#24050;&#20851;&#38381;\"><p id=\"site-closed\">"
    "&#35813;&#32593;&#31449;&#24050;&#20851;&#38381;&#65292;&#35831;&#19982;&#32593;&#31449;&#31649;&#29702;"
    "&#21592;&#32852;&#31995;&#12290;</p></card></wml>\r\n";

class ClosedSiteTest : public WapSiteTest {
 protected:
  void Lock(int member, bool locked) {
    inst_.db().Execute("update member set m_lock=? where id=?", {Variant(locked ? 1 : 0), Variant(member)});
  }
  int64_t Counter() { return inst_.db().Scalar("select counter from wap_setting where userid=3").ToLong(); }
};

TEST_F(ClosedSiteTest, LockedMembersPagesAnswerOnlyTheClosedCard) {
  Lock(kAnna, true);
  struct Case {
    const char* accept;
    const char* card;
    const char* content_type;
  } markups[] = {
      {kXhtmlAccept, kXhtmlCard, "text/html"},
      {kWmlAccept, kWmlCard, "text/vnd.wap.wml"},
  };
  // Every form of the number that the page itself would read as member 3, and a request that the
  // keyword filter would otherwise end.
  for (const char* query : {"userid=3&username=anna&siteid=5", "userid=03&username=anna", "userid=%2B3",
                            "userid=%203", "userid=0000000003", "userid=3&parentid=select"}) {
    for (const Case& markup : markups) {
      for (const char* page : {"main", "lyb", "productlist", "newslist", "checklogin", "logout"}) {
        SCOPED_TRACE(std::string(page) + "?" + query + " " + markup.accept);
        Visit v = Fetch(page, query, markup.accept);
        EXPECT_FALSE(v.failed) << v.error;
        EXPECT_EQ(v.body, markup.card);
        EXPECT_EQ(v.content_type, markup.content_type);
        EXPECT_EQ(v.charset, "utf-8");
        EXPECT_EQ(v.redirect, "");
      }
    }
  }
  EXPECT_EQ(Counter(), 41) << "a closed page counts no visit";
  EXPECT_EQ(session_->Get("memberid").TextOrEmpty(), "") << "a closed logout.asp changes nothing";
}

TEST_F(ClosedSiteTest, OpenUnknownAndOtherMembersPagesGoOn) {
  Lock(4, true);  // bert, not anna
  Visit open = Fetch("main", Anna());
  ASSERT_FALSE(open.failed) << open.error;
  EXPECT_EQ(open.body.find("site-closed"), std::string::npos) << open.body;
  EXPECT_FALSE(BodyOf(open.body).empty());
  EXPECT_EQ(Counter(), 42);

  Visit unknown = Fetch("lyb", "userid=77&username=nobody");
  ASSERT_FALSE(unknown.failed) << unknown.error;
  EXPECT_EQ(unknown.body.find("site-closed"), std::string::npos) << unknown.body;

  Lock(kAnna, true);
  EXPECT_NE(Fetch("main", Anna()).body.find("site-closed"), std::string::npos);
  Lock(kAnna, false);
  Visit reopened = Fetch("main", Anna());
  EXPECT_EQ(reopened.body.find("site-closed"), std::string::npos) << reopened.body;
  EXPECT_EQ(Counter(), 43);
}

TEST_F(ClosedSiteTest, IdsThatAreNoWholeNumberFailAsBeforeEvenWhenLocked) {
  Lock(kAnna, true);
  for (const char* query : {"username=anna", "userid=abc", "userid=3.0", "userid=3x", "userid=2147483648"}) {
    SCOPED_TRACE(query);
    Visit v = Fetch("main", query);
    EXPECT_TRUE(v.failed);
    EXPECT_NE(v.error.find("userid"), std::string::npos) << v.error;
    EXPECT_EQ(v.body, "");
  }
}

}  // namespace
}  // namespace velmora::wap_test
