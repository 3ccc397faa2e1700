// WapSiteTest: a real installation (temporary web root, fresh database, conn.asp, inc/fso.asp) with
// the wap library registered, the member "anna" (id 3) and her mobile-site settings, and helpers
// that request a mobile page the way a telephone does and take its response apart.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/host/page.h"
#include "tests/support/test_installation.h"
#include "wap/admin/wap_admin_classes.h"
#include "wap/pages/wap_pages_classes.h"

namespace velmora::wap_test {

inline constexpr const char* kXhtmlAccept =
    "application/xhtml+xml,application/vnd.wap.xhtml+xml,text/html;q=0.9";
inline constexpr const char* kWmlAccept = "text/vnd.wap.wml, image/vnd.wap.wbmp";
inline constexpr int kAnna = 3;
inline constexpr const char* kAnnaParams = "userid=3&amp;username=anna&amp;siteid=5";

inline void RegisterWap(ClassTable* table) {
  wap::RegisterWapPagesClasses(*table);
  wap::RegisterWapAdminClasses(*table);
}

// What a telephone received.
struct Visit {
  std::string body;
  std::string content_type;
  std::string charset;
  std::string redirect;
  bool failed = false;  // the page failed with an error that reached the host
  std::string error;    // its description
};

class WapSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.registry().AddLibrary("wap", &RegisterWap);
    inst_.WriteFile("inc/fso.asp",
                    "<%\r\nConst Const_ScriptFileSystem=\"Scripting.FileSystemObject\"\r\n%>\r\n");
    inst_.db().Execute("insert into member (id, m_name) values (?, 'anna'), (4, 'bert')", {Variant(kAnna)});
    inst_.db().Execute(
        "insert into wap_setting (userid, showtempletepic, dircall, counter, templeteid) values (?, 0, "
        "'13800138000', "
        "41, 1)",
        {Variant(kAnna)});
    session_ = inst_.host().NewSession();
  }

  // Requests a mobile page: main is "/wap/index.asp", the others "/wap/<class>.asp". The page code
  // page is UTF-8, as the mobile pages declare.
  // A class name with a dot is taken as a whole ProgID (test components).
  Visit Fetch(std::string_view wap_class, std::string_view query, std::string_view accept = kXhtmlAccept,
              std::string_view form = "") {
    const bool prog_id = wap_class.find('.') != std::string_view::npos;
    RawRequest raw;
    raw.path = wap_class == "main" ? "/wap/index.asp"
               : prog_id           ? "/wap/probe.asp"
                                   : "/wap/" + std::string(wap_class) + ".asp";
    raw.query = std::string(query);
    raw.headers.emplace_back("Host", "localhost");
    if (!accept.empty()) raw.headers.emplace_back("Accept", std::string(accept));
    if (!form.empty()) {
      raw.method = "POST";
      raw.body = std::string(form);
      raw.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    std::unique_ptr<Page> page = inst_.host().BeginPage(raw, session_, CodePage::Utf8());
    Visit visit;
    try {
      page->CreateObject(prog_id ? std::string(wap_class) : "wap." + std::string(wap_class));
    } catch (const Error& e) {
      visit.failed = true;
      visit.error = e.description();
    }
    page->End();
    visit.body = page->response().Body();
    visit.content_type = page->response().ContentType();
    visit.charset = page->response().CharSet();
    visit.redirect = page->response().RedirectLocation();
    return visit;
  }

  // The query of anna's links with more parameters.
  static std::string Anna(std::string_view more = "") {
    return "userid=3&username=anna&siteid=5" + std::string(more);
  }

  int64_t Insert(std::string_view sql, const std::vector<Variant>& params) {
    // The new row's id as the database reports it, on either database.
    return inst_.db().backend().Run(sql, params).last_insert_id;
  }

  int64_t AddClass(int userid, int parentid, int type, std::string_view name, int sortid = 0,
                   std::string_view icon = "", std::string_view mark = "") {
    return Insert(
        "insert into wap_classes (userid, parentid, type, classname, sortid, icon, mark) values "
        "(?,?,?,?,?,?,?)",
        {Variant(userid), Variant(parentid), Variant(type), Variant(name), Variant(sortid), Variant(icon),
         Variant(mark)});
  }

  velmora::testing::TestInstallation inst_;
  std::shared_ptr<Session> session_;
};

// The text between the document head (and the preview picture, which the tests here leave off) and
// the footer of a page; fails the test when the page has neither form.
inline std::string BodyOf(const std::string& page) {
  const std::string xhtml_open = "  <body>\r\n";
  const std::string xhtml_close = "  </body>\r\n</html>\r\n";
  const std::string wml_close = "<p>WAP 1</p>\r\n  </card>\r\n</wml>\r\n";
  size_t start = page.find(xhtml_open);
  if (start != std::string::npos && page.ends_with(xhtml_close)) {
    start += xhtml_open.size();
    return page.substr(start, page.size() - xhtml_close.size() - start);
  }
  start = page.find("\">\r\n", page.find("<card id=\"card1\""));
  if (start != std::string::npos && page.ends_with(wml_close)) {
    start += 4;
    return page.substr(start, page.size() - wml_close.size() - start);
  }
  ADD_FAILURE() << "not a mobile page:\n" << page;
  return "";
}

// The XHTML <title> or the WML card title.
inline std::string TitleOf(const std::string& page) {
  size_t at = page.find("<title>");
  if (at != std::string::npos) {
    at += 7;
    return page.substr(at, page.find("</title>") - at);
  }
  at = page.find("<card id=\"card1\" title=\"");
  if (at == std::string::npos) return "";
  at += 24;
  return page.substr(at, page.find("\">", at) - at);
}

// Parses the text with xmllint. The two document types are resolved through a local catalog to a
// stub that declares only &nbsp;, the one entity the pages use, so no network is needed. Returns the
// parser's complaints, empty when the text is well-formed.
inline std::string XmlProblems(const std::string& text) {
  static const std::filesystem::path dir =
      [] {
        std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("wap-xml-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::ofstream(d / "entities.dtd") << "<!ENTITY nbsp \"&#160;\">\n";
        std::ofstream(d / "catalog.xml")
            << "<?xml version=\"1.0\"?>\n<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
               "<public publicId=\"-//WAPFORUM//DTD XHTML Mobile 1.0//EN\" uri=\"entities.dtd\"/>\n"
               "<public publicId=\"-//WAPFORUM//DTD WML 1.1//EN\" uri=\"entities.dtd\"/>\n</catalog>\n";
        return d;
      }();
  static int counter = 0;
  const std::filesystem::path doc = dir / ("page" + std::to_string(++counter) + ".xml");
  const std::filesystem::path out = dir / "problems.txt";
  std::ofstream(doc, std::ios::binary) << text;
  const std::string command = "XML_CATALOG_FILES='" + (dir / "catalog.xml").string() +
                              "' xmllint --noout --nonet --loaddtd '" + doc.string() + "' > '" +
                              out.string() + "' 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream in(out);
  std::string problems((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (rc != 0 && problems.empty()) problems = "xmllint exit status " + std::to_string(rc);
  return problems;
}

inline bool HaveXmllint() { return std::system("xmllint --version > /dev/null 2>&1") == 0; }

}  // namespace velmora::wap_test
