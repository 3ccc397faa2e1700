// The site address that links start with: the configured domain when it names a reachable host,
// else the request's Host header when it is a plain host[:port], else nothing (links stay paths).
#include "platform/site_address.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SiteAddress, DomainThenHostHeaderThenNothing) {
  struct Case {
    const char* domain;
    const char* host;
    const char* expected;
  } cases[] = {
      {"http://sites.example.com", "other.example", "http://sites.example.com"},
      {"http://sites.example.com/", "", "http://sites.example.com"},
      {"https://sites.example.com:8443/", "", "https://sites.example.com:8443"},
      {"", "127.0.0.1:9090", "http://127.0.0.1:9090"},
      {"", "shop.example.org", "http://shop.example.org"},
      {"", "[::1]:8080", "http://[::1]:8080"},
      {"", "[fe80::1]", "http://[fe80::1]"},
      // An address of every interface is no address to link to, from either source.
      {"http://0.0.0.0:8080", "example.org:81", "http://example.org:81"},
      {"http://[::]:8080", "", ""},
      {"", "0.0.0.0:8080", ""},
      {"", "[::]:8080", ""},
      // A Host header that is more than host[:port] is not used.
      {"", "evil.example/\"><script>", ""},
      {"", "evil.example\"", ""},
      {"", "a b", ""},
      {"", "example.org:", ""},
      {"", "example.org:123456", ""},
      {"", "example.org:80x", ""},
      {"", "user@example.org", ""},
      {"", "[::1", ""},
      {"", "[::1]x", ""},
      {"", "[zz::1]", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("domain \"") + c.domain + "\", Host \"" + c.host + "\"");
    EXPECT_EQ(SiteAddressOf(c.domain, c.host), c.expected);
  }
}

}  // namespace
}  // namespace velmora
