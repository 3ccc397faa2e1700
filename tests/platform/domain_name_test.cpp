// The one form of a bound domain name, and the host of a request's Host header.
#include "platform/domain_name.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// Runs two tables of text through NormalizeDomainName and HostOfHeader, comparing each result with
// the expected form or expecting an empty optional. The first gives a name one lowercase ASCII
// form and fills in a reason when it refuses. The second only takes the host out of a header and
// is looser: IP addresses, localhost and underscores pass, and a port is dropped instead of
// refused.
TEST(DomainName, NormalizesOrRefusesWithAReason) {
  struct Case {
    std::string text;
    const char* expected;  // nullptr: refused
    const char* reason;    // a part of the reason of a refusal
  } cases[] = {
      {"www.dora-garden.cn", "www.dora-garden.cn", ""},
      {"WWW.Dora-Garden.CN", "www.dora-garden.cn", ""},
      {"www.dora-garden.cn.", "www.dora-garden.cn", ""},
      {"  shop.example.com ", "shop.example.com", ""},
      {"www.bücher.de", "www.xn--bcher-kva.de", ""},
      {"WWW.BÜCHER.DE", "www.xn--bcher-kva.de", ""},
      {"花园.中国", "xn--fcs713h.xn--fiqs8s", ""},
      {"www.xn--bcher-kva.de", "www.xn--bcher-kva.de", ""},
      {"a1-b2.c3.example", "a1-b2.c3.example", ""},
      {"", nullptr, "为空"},
      {"shop.example.com:8080", nullptr, "端口"},
      {"192.168.0.1", nullptr, "IP"},
      {"127.1", nullptr, "IP"},
      {"[::1]", nullptr, "IP"},
      {"2001:db8::1", nullptr, "IP"},
      {"*.example.com", nullptr, "通配符"},
      {"localhost", nullptr, "两节"},
      {"shop..example.com", nullptr, "空的一节"},
      {".example.com", nullptr, "空的一节"},
      {"example.com..", nullptr, "空的一节"},
      {std::string(64, 'a') + ".com", nullptr, "63"},
      {std::string(50, 'a') + "." + std::string(50, 'b') + "." + std::string(50, 'c') + "." + std::string(50, 'd') +
           "." + std::string(50, 'e') + ".com",
       nullptr, "253"},
      {"-shop.example.com", nullptr, "开头或结尾"},
      {"shop-.example.com", nullptr, "开头或结尾"},
      {"shop_1.example.com", nullptr, "字母"},
      {"shop example.com", nullptr, "字母"},
      {"shop.example.com/path", nullptr, "字母"},
      {"user@shop.example.com", nullptr, "字母"},
      {"shop%2eexample.com", nullptr, "字母"},
      {"xn--zz.example.com", nullptr, "xn--"},
  };
  for (const Case& c : cases) {
    std::string why;
    // A fresh string for each row, so the reason of an earlier refusal cannot satisfy the check of
    // a later row.
    std::optional<std::string> got = NormalizeDomainName(c.text, &why);
    if (c.expected) {
      ASSERT_TRUE(got) << c.text << ": " << why;
      EXPECT_EQ(*got, c.expected) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text << " gave " << got.value_or("");
      // Only a fragment of the reason is looked for, so its wording may change around it; the
      // label of 64 letters, for example, must be refused with a text that names 63.
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
    }
  }
  // The longest label and the longest name that fit: 63 and 253 characters.
  EXPECT_EQ(NormalizeDomainName(std::string(63, 'a') + ".com", nullptr), std::string(63, 'a') + ".com");
  // Three labels of 63, one of 61 and three dots: 189 + 61 + 3 = 253.
  std::string longest = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                        std::string(61, 'd');
  ASSERT_EQ(longest.size(), 253u);
  EXPECT_TRUE(NormalizeDomainName(longest, nullptr));
  // The added letter makes the last label 62 long, still within 63, so only the total of 254 can
  // cause this refusal.
  EXPECT_FALSE(NormalizeDomainName(longest + "d", nullptr));
}

TEST(DomainName, HostOfHeaderDropsPortAndTrailingDotOrRefuses) {
  // The literal with \xBC is split in two because a hex escape takes in every hex digit after it,
  // and the c of "cher" is one.
  struct Case {
    const char* header;
    const char* expected;  // nullptr: malformed
  } cases[] = {
      {"www.dora-garden.cn", "www.dora-garden.cn"},
      {"WWW.Dora-Garden.CN.", "www.dora-garden.cn"},
      {"www.dora-garden.cn:8080", "www.dora-garden.cn"},
      {"www.dora-garden.cn.:443", "www.dora-garden.cn"},
      {"127.0.0.1:9090", "127.0.0.1"},
      {"[::1]:8080", "[::1]"},
      {"[::1]", "[::1]"},
      {"localhost", "localhost"},
      {"anna_eng.sites.example", "anna_eng.sites.example"},
      {"", nullptr},
      {":80", nullptr},
      {"host:", nullptr},
      {"host:80x", nullptr},
      {"host:123456", nullptr},
      {"a..b", nullptr},
      {".", nullptr},
      {"host/../x", nullptr},
      {"evil.example/\"><script>", nullptr},
      {"ho st", nullptr},
      {"[::1", nullptr},
      {"[zz::1]", nullptr},
      {"[::1]x", nullptr},
      {"b\xC3\xBC" "cher.de", nullptr},
  };
  for (const Case& c : cases) {
    // A bad port refuses the whole header: "host:80x" gives nothing, not "host".
    std::optional<std::string> got = HostOfHeader(c.header);
    if (c.expected) {
      ASSERT_TRUE(got) << c.header;
      EXPECT_EQ(*got, c.expected);
    } else {
      EXPECT_FALSE(got) << c.header << " gave " << got.value_or("");
    }
  }
}

}  // namespace
}  // namespace velmora
