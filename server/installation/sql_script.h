// SplitSqlScript: splits the text of an SQL file (a seed file of the demo installation) into its
// statements, at every ";" that stands outside a quoted text and outside a comment.
//
//   SplitSqlScript("insert into t values ('a;b'); -- note\ninsert into t values (2);")
//     == {"insert into t values ('a;b')", "insert into t values (2)"}
//
// Comments ("-- ..." to the end of the line, "/* ... */") are dropped; statements that are empty after
// trimming are skipped. Texts quoted with ' or " may double their quote inside.
// Failure: throws velmora::Error kInvalidProcedureCall for an unclosed quote or comment.
// Thread-safety: stateless.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

std::vector<std::string> SplitSqlScript(std::string_view script);

}  // namespace velmora
