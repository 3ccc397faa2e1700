// Well-formedness of the markup a test fetched, checked by xmllint (no document type is loaded).
//
//   if (!HaveXmllint()) GTEST_SKIP();
//   EXPECT_EQ(XmlProblems(dir, body), "");
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/server/demo_server.h"

namespace velmora::testing {

inline bool HaveXmllint() { return std::system("xmllint --version > /dev/null 2>&1") == 0; }

// xmllint's complaints about the text, empty when it is well-formed; `dir` holds the scratch files.
inline std::string XmlProblems(const std::filesystem::path& dir, const std::string& text) {
  WriteAll(dir / "doc.xml", text);
  const std::string command = "xmllint --noout --nonet '" + (dir / "doc.xml").string() + "' > '" +
                              (dir / "problems.txt").string() + "' 2>&1";
  const int rc = std::system(command.c_str());
  std::string problems = ReadAll(dir / "problems.txt");
  if (rc != 0 && problems.empty()) problems = "xmllint exit status " + std::to_string(rc);
  return problems;
}

}  // namespace velmora::testing
