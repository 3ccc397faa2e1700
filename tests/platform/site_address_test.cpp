// The site address that links start with: the configured domain when it names a reachable host,
// else nothing (links stay root-relative paths). No request's Host header is ever an input.
#include "platform/site_address.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SiteAddress, ConfiguredDomainElseNothing) {
  struct Case {
    const char* domain;
    const char* expected;
  } cases[] = {
      {"http://sites.example.com", "http://sites.example.com"},
      {"http://sites.example.com/", "http://sites.example.com"},
      {"https://sites.example.com:8443/", "https://sites.example.com:8443"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"", ""},
      {"/", ""},
      // An address of every interface is no address to link to.
      {"http://0.0.0.0:8080", ""},
      {"http://0.0.0.0", ""},
      {"http://[::]:8080", ""},
      {"http://[0:0:0:0:0:0:0:0]/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("domain \"") + c.domain + "\"");
    EXPECT_EQ(SiteAddressOf(c.domain), c.expected);
  }
}

}  // namespace
}  // namespace velmora
