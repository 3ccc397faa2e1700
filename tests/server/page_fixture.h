// PageFixture: runs page files of a temporary installation through the page engine and the
// in-process host, for the page engine's tests.
//
//   TEST_F(PageFixture, X) {
//     inst.WriteFile("t.asp", "<%@ LANGUAGE=\"JScript\" %><%= 1 + 1 %>");
//     EXPECT_EQ(Body("/t.asp"), "2");
//   }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/host/in_process_host.h"
#include "server/pages/page_engine.h"
#include "tests/support/test_installation.h"

namespace velmora::testing {

class PageFixture : public ::testing::Test {
 protected:
  // Starts the page for "path?query" (POST with `form` when not empty), runs it and ends it.
  std::unique_ptr<Page> Run(std::string_view url, std::string_view form = "", ScriptLimits limits = {}) {
    auto page = inst.BeginPage(url, session, form);
    PageEngine engine(inst.installation(), limits);
    try {
      engine.Run(*page, PhysicalPath(url));
    } catch (...) {
      page->End();
      throw;
    }
    page->End();
    return page;
  }

  std::string Body(std::string_view url, std::string_view form = "") {
    return Run(url, form)->response().Body();
  }

  // The error a failing page gives; fails the test when the page does not fail.
  Error Failure(std::string_view url, ScriptLimits limits = {}) {
    try {
      Run(url, "", limits);
    } catch (const Error& e) {
      return e;
    }
    ADD_FAILURE() << url << " did not fail";
    return Error(0, "");
  }

  std::filesystem::path PhysicalPath(std::string_view url) const {
    std::string path(url.substr(0, url.find('?')));
    return inst.web_root() / path.substr(1);
  }

  TestInstallation inst;
  std::shared_ptr<Session> session = inst.host().NewSession();
};

}  // namespace velmora::testing
