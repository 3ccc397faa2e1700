// The memory limit of a page counts its output and the values it stores in Session and Application
// as well as its script heap; a page past the limit fails alone and the next page runs normally.
#include <gtest/gtest.h>

#include "server/pages/page_engine.h"
#include "tests/server/page_fixture.h"

namespace velmora::testing {
namespace {

constexpr const char* kJs = "<%@ LANGUAGE=\"JScript\" %>";
// A 256 KiB text, made once per page.
constexpr const char* kBlock = "var block = 'x'; while (block.length < 262144) block += block;";

class PageMemoryTest : public PageFixture {
 protected:
  static ScriptLimits Small() {
    ScriptLimits limits;
    limits.memory_bytes = size_t{8} << 20;
    return limits;
  }
};

TEST_F(PageMemoryTest, OutputAndStoredValuesCountAgainstTheLimit) {
  struct Case {
    const char* name;
    const char* code;  // runs after kBlock
  } cases[] = {
      {"output", "while (true) Response.Write(block);"},
      {"output of expressions", "for (;;) { %><%= block %><% }"},
      {"session values", "for (var i = 0; ; i++) Session.Set('k' + i, block);"},
      {"application values", "for (var i = 0; ; i++) Application.Set('memory-test-' + i, block);"},
      {"heap and output together", "var kept = []; for (;;) { kept.push(block + kept.length); Response.Write(block); }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inst.WriteFile("bomb.asp", std::string(kJs) + "<% " + kBlock + c.code + " %>");
    try {
      Run("/bomb.asp", "", Small());
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(e.description().find("MiB of memory"), std::string::npos) << e.description();
    }
    inst.WriteFile("fine.asp", std::string(kJs) + "<% " + kBlock + " Response.Write(block.length); %>");
    EXPECT_EQ(Run("/fine.asp", "", Small())->response().Body(), "262144");
  }
}

TEST_F(PageMemoryTest, APageWithinTheLimitWritesAndStoresFreely) {
  inst.WriteFile("big.asp", std::string(kJs) + "<% " + kBlock +
                                "for (var i = 0; i < 8; i++) Response.Write(block);"
                                "Session.Set('one', block); Session.Set('one', block); %>");
  auto page = Run("/big.asp", "", Small());
  EXPECT_EQ(page->response().Body().size(), 8u * 262144u);
}

TEST(StateStoreMemory, RefusesValuesBeyondItsSizeAndCountsReplacements) {
  StateStore store;
  store.SetMaxBytes(4096);
  store.Set("a", Variant(std::string(1000, 'x')));
  store.Set("a", Variant(std::string(1000, 'y')));  // replacing takes no more room
  store.Set("b", Variant(std::string(2000, 'x')));
  try {
    store.Set("c", Variant(std::string(2000, 'x')));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kOutOfMemory);
  }
  EXPECT_FALSE(store.Contains("c"));
  store.Remove("b");
  store.Set("c", Variant(std::string(2000, 'x')));
  EXPECT_TRUE(store.Contains("c"));
}

}  // namespace
}  // namespace velmora::testing
