// ToolsTest: a test installation whose "velmora" library holds the tools classes, with helpers to run
// a control-panel page that creates one of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/component/class_table.h"
#include "platform/host/page.h"
#include "tests/support/test_installation.h"
#include "tools/tools_classes.h"

namespace velmora::testing {

class ToolsTest : public ::testing::Test {
 protected:
  ToolsTest() {
    inst_.registry().AddLibrary("velmora", [](ClassTable* table) { RegisterToolsClasses(*table); });
  }

  // A session logged in as the member name (level 1).
  std::shared_ptr<Session> MemberSession(const std::string& name) {
    auto session = inst_.host().NewSession();
    session->Set("UserID", Variant(int16_t{1}));
    session->Set("UserName", Variant(name));
    session->Set("UserCode", Variant(int16_t{1}));
    return session;
  }

  // The redirect that ShowError(message) makes on this page.
  static std::string ErrorRedirect(Page& page, const std::string& message) {
    return "error.asp?msg=" + page.server().URLEncode(message);
  }

  TestInstallation inst_;
};

}  // namespace velmora::testing
