/*
 * Checks the product list, guestbook and download pages, which show one record per request, newest
 * first, with paging links around it. Each test inserts its own rows and compares the body with
 * links and records rebuilt from the same data, so spacing and line breaks count too. Products and
 * downloads run through one shared table of paging cases. The download tests also follow a file
 * from the list to its detail page and back, which works only while parentid and Page are carried
 * along.
 */
#include <gtest/gtest.h>

#include "tests/wap/wap_fixture.h"

namespace velmora::wap_test {
namespace {

// The parameters as they stand inside markup, with "&" already escaped; requests use Anna()
// instead. Being a std::string, it can be joined directly with literals.
const std::string kP = kAnnaParams;
const std::string kHomeLink = "<p><a href=\"/wap/index.asp?" + kP + "&amp;\">首页</a></p>\r\n";

// The expected link block of a listing, given its first/previous and next/last texts.
struct PagingCase {
  const char* page;  // request value Page; nullptr: absent
  int shown;         // 1-based position in the list, newest first
  int previous;      // 0: no first/previous part
  int next;          // 0: no next/last part
};

// Three records: the paging edge cases every listing shares.
const PagingCase kThreeRecords[] = {
    {nullptr, 1, 0, 2}, {"2", 2, 1, 3},  {"3", 3, 2, 0},   {"9", 3, 2, 0},
    {"0", 1, 0, 2},     {"-4", 1, 0, 2}, {"2.5", 2, 1, 3},  // halves round to the even neighbour
};

// Null leaves the parameter out, which means page 1. An empty text would give "&Page=", which
// fails the listings.
std::string PageQuery(const char* page) { return page == nullptr ? "" : std::string("&Page=") + page; }

class ListingsTest : public WapSiteTest {};

TEST_F(ListingsTest, ProductListPagesOneProductAtATime) {
  for (int i = 1; i <= 3; ++i) {
    Insert("insert into wap_product (userid, pname, ppic, pcontent) values (3, ?, ?, ?)",
           {Variant("Prod" + std::to_string(i)), Variant("p" + std::to_string(i) + ".jpg"),
            Variant("<i>d" + std::to_string(i) + "</i>")});
  }
  const std::string link = "<a href=\"productlist.asp?" + kP + "&amp;Page=";
  // Numbers outside the list are pulled to its nearest end: "9" shows record 3, "0" and "-4" show
  // record 1.
  for (const PagingCase& c : kThreeRecords) {
    SCOPED_TRACE(c.page == nullptr ? "no page" : c.page);
    std::string links;
    if (c.previous) {
      links += "<p>" + link + "1\">&#x7B2C;&#x4E00;&#x9875;</a> " + link + std::to_string(c.previous) +
               "\">&#x4E0A;&#x4E00;&#x9875;</a></p>";
    }
    // The last page is 3 because there are three records with one on each page.
    if (c.next) {
      links += "<p>" + link + std::to_string(c.next) + "\">&#x4E0B;&#x4E00;&#x9875;</a> " + link +
               "3\">&#x6700;&#x540E;&#x9875;</a></p>";
    }
    // Turns the position into the insertion number: position 1 is Prod3, position 3 is Prod1.
    const int n = 4 - c.shown;  // newest first
    // The picture address is built from the member's name in the request, and the description
    // keeps its stored tags.
    const std::string record = "Prod" + std::to_string(n) +
                               "<br /><img alt=\"\" src=\"/waphome/anna/upfile/p" + std::to_string(n) +
                               ".jpg\" /><br /> <i>d" + std::to_string(n) + "</i>\r\n";
    Visit v = Fetch("productlist", Anna(PageQuery(c.page)));
    EXPECT_EQ(TitleOf(v.body), "&#x4EA7;&#x54C1;&#x5C55;&#x793A;");
    // The same link block stands before and after the record, and is empty on neither side in
    // these cases.
    EXPECT_EQ(BodyOf(v.body), links + record + links + kHomeLink);
  }
}

TEST_F(ListingsTest, ProductListWithOneOrNoProduct) {
  EXPECT_EQ(BodyOf(Fetch("productlist", Anna()).body), kHomeLink);
  Insert("insert into wap_product (userid, pname, ppic, pcontent) values (3, 'Only', '', 'x')", {});
  // Belongs to member 4. If it were counted, Anna's list would have two records and show paging
  // links.
  Insert("insert into wap_product (userid, pname, ppic, pcontent) values (4, 'Bert', '', 'y')", {});
  // With a single record, page 5 falls back to it and no links appear. An empty picture name still
  // produces the image tag, ending at the folder.
  EXPECT_EQ(BodyOf(Fetch("productlist", Anna("&Page=5")).body),
            "Only<br /><img alt=\"\" src=\"/waphome/anna/upfile/\" /><br /> x\r\n" + kHomeLink);
}

TEST_F(ListingsTest, PageThatIsNotA16BitNumberFailsTheListing) {
  Insert("insert into wap_product (userid, pname, ppic, pcontent) values (3, 'Only', '', 'x')", {});
  // 40000 is above 32767 and fails, whereas "9" in the paging table fits the type and is only
  // pulled back to the last page.
  for (const char* page : {"", "two", "40000"}) {
    SCOPED_TRACE(page);
    // The guestbook and downloads hold no rows here, so the page number must be checked even when
    // there is nothing to page through.
    for (const char* listing : {"productlist", "lyb", "download"}) {
      SCOPED_TRACE(listing);
      Visit v = Fetch(listing, Anna(std::string("&Page=") + page));
      EXPECT_TRUE(v.failed);
      EXPECT_EQ(v.body, "");
    }
  }
}

TEST_F(ListingsTest, GuestbookShowsMessagesWithReplies) {
  Insert(
      "insert into wap_lyb (userid, lyr, title, lytime, content, hf, hftime) values (3, 'Wu', 'Hi', ?, "
      "'First', "
      "'<b>Thanks</b>', ?)",
      {Variant(DateTime::FromCivil(2024, 3, 1, 10, 0, 0)),
       Variant(DateTime::FromCivil(2024, 3, 2, 9, 30, 0))});
  // Stored without reply or reply time, to show that the reply line is still printed, as "()" with
  // nothing inside.
  Insert("insert into wap_lyb (userid, lyr, title, lytime, content) values (3, 'Zhou', 'Q', ?, 'Second')",
         {Variant(DateTime::FromCivil(2024, 3, 5, 8, 0, 0))});

  // This link leads to the form by a full address, while the paging links are relative; it frames
  // the guestbook at top and bottom.
  const std::string write = "<p align=\"left\"><a href=\"http://wap.example.com/wap/newly.asp?" + kP +
                            "&amp;\" title=\"\">&#x586B;&#x5199;&#x7559;&#x8A00;</a></p>\r\n";
  const std::string link = "<a href=\"lyb.asp?" + kP + "&amp;Page=";

  Visit newest = Fetch("lyb", Anna());
  EXPECT_EQ(TitleOf(newest.body), "&#x7559;&#x8A00;&#x677F;");
  // With two messages, next and last both lead to page 2. Unlike the product list, the guestbook
  // writes these texts as plain characters and without a paragraph around them.
  std::string links = link + "2\">下一页</a> " + link + "2\">最后页</a>";
  EXPECT_EQ(BodyOf(newest.body), write + links +
                                     "<p>Zhou：Q<br />2024-03-05 08:00:00<br /> Second<br /></p>\r\n"
                                     "回复：<br />()<br />\r\n" +
                                     links + write + kHomeLink);

  Visit older = Fetch("lyb", Anna("&Page=2"));
  links = link + "1\">第一页</a> " + link + "1\">上一页</a>";
  EXPECT_EQ(BodyOf(older.body), write + links +
                                    "<p>Wu：Hi<br />2024-03-01 10:00:00<br /> First<br /></p>\r\n"
                                    "回复：<br /><b>Thanks</b>(2024-03-02 09:30:00)<br />\r\n" +
                                    links + write + kHomeLink);
}

TEST_F(ListingsTest, GuestbookThreeMessagesShowsAllFourLinksInTheMiddle) {
  for (int i = 1; i <= 3; ++i) {
    Insert("insert into wap_lyb (userid, lyr, title, content, hf) values (3, 'v', ?, 'c', '')",
           {Variant("T" + std::to_string(i))});
  }
  const std::string link = "<a href=\"lyb.asp?" + kP + "&amp;Page=";
  const std::string body = BodyOf(Fetch("lyb", Anna("&Page=2")).body);
  // In the middle both pairs appear, and they join without a space: the previous link's closing
  // tag is followed at once by the next link.
  const std::string links =
      link + "1\">第一页</a> " + link + "1\">上一页</a>" + link + "3\">下一页</a> " + link + "3\">最后页</a>";
  EXPECT_NE(body.find("</p>\r\n" + links + "<p>v：T2<br />"), std::string::npos) << body;
}

TEST_F(ListingsTest, EmptyGuestbookShowsOnlyTheWriteLinks) {
  const std::string write = "<p align=\"left\"><a href=\"http://wap.example.com/wap/newly.asp?" + kP +
                            "&amp;\" title=\"\">&#x586B;&#x5199;&#x7559;&#x8A00;</a></p>\r\n";
  // The write link is printed twice even with no message between, and the paging links are absent.
  EXPECT_EQ(BodyOf(Fetch("lyb", Anna()).body), write + write + kHomeLink);
}

TEST_F(ListingsTest, VisitorTextInTheGuestbookIsEscaped) {
  // Name, title and content come from a visitor and must be escaped; the reply is the member's own
  // and keeps its markup. The null time leaves nothing between the two line breaks.
  Insert(
      "insert into wap_lyb (userid, lyr, title, lytime, content, hf) values (3, '<b>x', 'a&b', null, "
      "'<script>alert(1)</script>', '<i>ok</i>')",
      {});
  const std::string body = BodyOf(Fetch("lyb", Anna()).body);
  EXPECT_NE(body.find("<p>&lt;b&gt;x：a&amp;b<br /><br /> &lt;script&gt;alert(1)&lt;/script&gt;<br /></p>"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("回复：<br /><i>ok</i>()<br />"), std::string::npos)
      << "the member's reply stays as stored";

  // Stored second, so it is the newest and appears on page 1. In WML a "$" starts a variable, so
  // "$5" has to be sent as "$$5".
  Insert("insert into wap_lyb (userid, lyr, title, content) values (3, 'Q', 'cost $5', 'ok')", {});
  EXPECT_NE(Fetch("lyb", Anna(), kWmlAccept).body.find("<p>Q：cost $$5<br />"), std::string::npos);
}

class DownloadsTest : public WapSiteTest {
 protected:
  void SetUp() override {
    WapSiteTest::SetUp();
    // The names cover a file that is no picture, a picture in mixed case and the ending .jpeg,
    // which gets no preview. ids_ keeps insertion order, the reverse of the list's order.
    for (auto [title, file, size] :
         {std::tuple{"Song", "tone.mid", 5120}, std::tuple{"Pic", "Photo.JPG", 2048},
          std::tuple{"Big", "wide.jpeg", 99}}) {
      ids_.push_back(
          Insert("insert into wap_download (userid, title, filename, filesize) values (3, ?, ?, ?)",
                 {Variant(title), Variant(file), Variant(size)}));
    }
    // Another member's file, newer than the rest; it would take page 1 if the list did not filter
    // by member.
    Insert("insert into wap_download (userid, title, filename, filesize) values (4, 'Bert', 'b.gif', 1)", {});
  }
  std::vector<int64_t> ids_;  // tone.mid, Photo.JPG, wide.jpeg
};

TEST_F(DownloadsTest, ListPagesFilesAndCarriesTheParent) {
  // The rows have no parentid set yet are listed under 12, so the value is only passed on in the
  // links and does not select files.
  const std::string base = "<a href=\"download.asp?" + kP + "&amp;parentid=12&amp;Page=";
  const char* titles[] = {"Big", "Pic", "Song"};  // newest first
  const int sizes[] = {99, 2048, 5120};
  for (const PagingCase& c : kThreeRecords) {
    SCOPED_TRACE(c.page == nullptr ? "no page" : c.page);
    std::string links;
    if (c.previous) links += base + "1\">第一页</a> " + base + std::to_string(c.previous) + "\">上一页</a>";
    if (c.next) links += base + std::to_string(c.next) + "\">下一页</a> " + base + "3\">最后页</a>";
    const int current = c.shown;
    // ids_ runs oldest first, so position 1 takes ids_[2], the file Big, and position 3 takes
    // ids_[0], Song. The link also carries the corrected position, so a request for page 9 hands
    // on Page=3.
    const std::string record = "<p><a href=\"downloaddetail.asp?" + kP +
                               "&amp;parentid=12&amp;id=" + std::to_string(ids_[3 - current]) +
                               "&amp;Page=" + std::to_string(current) + "\">" + titles[current - 1] +
                               "</a>(" + std::to_string(sizes[current - 1]) + "Byte)</p>\r\n";
    Visit v = Fetch("download", Anna("&parentid=12" + PageQuery(c.page)));
    EXPECT_EQ(TitleOf(v.body), "&#x56FE;&#x94C3;&#x4E0B;&#x8F7D;");
    EXPECT_EQ(BodyOf(v.body), links + record + links + kHomeLink);
  }
}

TEST_F(DownloadsTest, EmptyListShowsOnlyTheHomeLink) {
  // The home link repeats the values of the request, including the empty siteid, instead of
  // dropping that parameter.
  Visit v = Fetch("download", "userid=5&username=nobody&siteid=");
  EXPECT_EQ(BodyOf(v.body),
            "<p><a href=\"/wap/index.asp?userid=5&amp;username=nobody&amp;siteid=&amp;\">首页</a></p>\r\n");
}

TEST_F(DownloadsTest, DetailPreviewsPicturesOnly) {
  struct Case {
    int index;
    const char* expected;
  } cases[] = {
      {1,
       "<p><img alt=\"\" src=\"../downloadfile/photo.jpg\" /></p><p><a "
       "href=\"../downloadfile/photo.jpg\">下载Pic(2048Byte)"
       "</a></p>"},
      {0, "<p><a href=\"../downloadfile/tone.mid\">下载Song(5120Byte)</a></p>"},
      {2, "<p><a href=\"../downloadfile/wide.jpeg\">下载Big(99Byte)</a></p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Visit v = Fetch("downloaddetail", Anna("&parentid=12&id=" + std::to_string(ids_[c.index]) + "&Page=2"));
    EXPECT_EQ(BodyOf(v.body), std::string(c.expected) + "<a href=\"download.asp?" + kP +
                                  "&amp;parentid=12&amp;Page=2\">返回</a>" + kHomeLink);
  }
}

// Lower-casing must reach beyond ASCII: accented, Greek, Cyrillic and full-width letters change,
// while Chinese characters and the emoji, which lies outside the 16-bit range, must come through
// intact.
TEST_F(DownloadsTest, DetailLowerCasesEveryLetterOfTheFileName) {
  struct Case {
    const char* stored;
    const char* expected;  // the lower-cased name in both addresses
    bool preview;
  } cases[] = {
      {"FOTO_\u00C4.GIF", "foto_\u00E4.gif", true},
      {"\u00C9T\u00C9.JPG", "\u00E9t\u00E9.jpg", true},
      {"\u0391\u0392\u0393.MID", "\u03B1\u03B2\u03B3.mid", false},
      {"\u041F\u0415\u0421\u041D\u042F.MP3", "\u043F\u0435\u0441\u043D\u044F.mp3", false},
      {"\uFF21\uFF22.GIF", "\uFF41\uFF42.gif", true},  // full-width letters
      {"\u94C3\u58F0.MID", "\u94C3\u58F0.mid", false}, // no case: unchanged
      {"\U0001F600X.JPG", "\U0001F600x.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const int64_t id = Insert("insert into wap_download (userid, title, filename, filesize) values (3, 'T', ?, 1)",
                              {Variant(c.stored)});
    const std::string body = BodyOf(Fetch("downloaddetail", Anna("&id=" + std::to_string(id))).body);
    const std::string link = "<p><a href=\"../downloadfile/" + std::string(c.expected) + "\">下载T(1Byte)</a></p>";
    const std::string preview = "<p><img alt=\"\" src=\"../downloadfile/" + std::string(c.expected) + "\" /></p>";
    // The body must begin with the expected part, so an unwanted preview in front of the link
    // fails the cases that expect none.
    EXPECT_TRUE(body.starts_with(c.preview ? preview + link : link)) << body;
  }
}

TEST_F(DownloadsTest, DetailLeadsBackToTheListPageItCameFrom) {
  // The second file of three, reached from list page 2, leads back to list page 2.
  const std::string list = BodyOf(Fetch("download", Anna("&parentid=12&Page=2")).body);
  // Pic is in the middle of the three files, so its position is 2 counted from either end.
  const std::string detail_query = "&parentid=12&id=" + std::to_string(ids_[1]) + "&Page=2";
  EXPECT_NE(list.find("downloaddetail.asp?" + kP + "&amp;parentid=12&amp;id=" + std::to_string(ids_[1]) +
                      "&amp;Page=2\""),
            std::string::npos);
  const std::string detail = BodyOf(Fetch("downloaddetail", Anna(detail_query)).body);
  EXPECT_NE(detail.find("<a href=\"download.asp?" + kP + "&amp;parentid=12&amp;Page=2\">返回</a>"),
            std::string::npos);
}

TEST_F(DownloadsTest, DetailOfAMissingFileShowsTheLinksOnly) {
  // A missing file is no failure: the way back is still shown, with parentid and Page left empty
  // because the request had neither.
  EXPECT_EQ(BodyOf(Fetch("downloaddetail", Anna("&id=999")).body),
            "<a href=\"download.asp?" + kP + "&amp;parentid=&amp;Page=\">返回</a>" + kHomeLink);
  // Reflected values are escaped; an id that is not a 32-bit number fails the page.
  EXPECT_NE(Fetch("downloaddetail", Anna("&id=1&page=%22%3E")).body.find("&amp;Page=&quot;&gt;\">"),
            std::string::npos);
  // 3000000000 exceeds the signed 32-bit range and fails; 70000 exceeds only 16 bits, so it is
  // looked up and merely not found.
  EXPECT_TRUE(Fetch("downloaddetail", Anna("&id=3000000000")).failed);
  EXPECT_FALSE(Fetch("downloaddetail", Anna("&id=70000")).failed);
}

}  // namespace
}  // namespace velmora::wap_test
