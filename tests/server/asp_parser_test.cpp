/*
 * Short page texts run through ParseAsp, and the tables state the segments, directive values or
 * error text each one must give. Describe flattens a segment list into one string, so kind, order,
 * line and content are checked in one comparison. Directive cases also go through FindDirective,
 * which must agree with the full parse. Malformed pages must throw Error with a message that
 * contains the expected part.
 */
#include "server/pages/asp_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error.h"

namespace velmora {
namespace {

using Kind = AspSegment::Kind;

std::string Describe(const std::vector<AspSegment>& segments) {
  std::string out;
  for (const AspSegment& s : segments) {
    // Any kind but the three named here prints as I, so a kind added later would look like an
    // include until it gets its own letter.
    const char* kind = s.kind == Kind::kText         ? "T"
                       : s.kind == Kind::kCode       ? "C"
                       : s.kind == Kind::kExpression ? "E"
                                                     : "I";
    out += std::string(kind) + (s.include_virtual ? "v" : "") + std::to_string(s.line) + "[" + s.text + "]";
  }
  return out;
}

TEST(AspParser, SplitsTextCodeExpressionsAndIncludes) {
  struct Case {
    const char* text;
    const char* expected;  // kind letter, "v" for virtual includes, line, [text]
  } cases[] = {
      {"", ""},
      {"plain\ntext", "T1[plain\ntext]"},
      {"a<% x = 1 %>b", "T1[a]C1[ x = 1 ]T1[b]"},
      {"<%= name %>", "E1[ name ]"},
      {"<%=x%><%y%>", "E1[x]C1[y]"},
      {"line1\n<%\ncode\n%>\nafter", "T1[line1\n]C2[\ncode\n]T4[\nafter]"},
      {"<!--#include file=\"inc/top.asp\"-->x", "I1[inc/top.asp]T1[x]"},
      {"a\n<!-- #INCLUDE Virtual = \"/inc/fso.asp\" -->\nb", "T1[a\n]Iv2[/inc/fso.asp]T2[\nb]"},
      {"<!-- an ordinary comment -->", "T1[<!-- an ordinary comment -->]"},
      {"<%@ LANGUAGE=\"JScript\" %>\nhi", "T1[\nhi]"},
      {"<% s = \"%\" %>", "C1[ s = \"%\" ]"},  // "%>" ends a block; a lone "%" does not
      {"<script src=\"a.js\"></script>", "T1[<script src=\"a.js\"></script>]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Describe(ParseAsp(c.text, "/t.asp").segments), c.expected);
  }
}

// Attribute names match in any letter case, values may be bare or in either kind of quotes, and an
// absent attribute stays nullopt.
TEST(AspParser, ReadsTheDirective) {
  struct Case {
    const char* text;
    std::optional<ScriptLanguage> language;
    std::optional<int> code_page;
  } cases[] = {
      {"no directive", std::nullopt, std::nullopt},
      {"<%@ LANGUAGE=\"JScript\" %>", ScriptLanguage::kJScript, std::nullopt},
      {"<%@language=javascript CODEPAGE=65001%>", ScriptLanguage::kJScript, 65001},
      {"<%@ Language = 'VBScript' EnableSessionState=False %>", ScriptLanguage::kVbScript, std::nullopt},
      {"<%@ CODEPAGE=\"936\" %>", std::nullopt, 936},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AspDirective d = ParseAsp(c.text, "/t.asp").directive;
    EXPECT_EQ(d.language, c.language);
    EXPECT_EQ(d.code_page, c.code_page);
    AspDirective raw = FindDirective(c.text, "/t.asp");
    EXPECT_EQ(raw.language, c.language);
    EXPECT_EQ(raw.code_page, c.code_page);
  }
}

TEST(AspParser, RefusesMalformedPagesNamingFileAndLine) {
  struct Case {
    const char* text;
    const char* message_part;
  } cases[] = {
      {"a\n<% x = 1", "/t.asp, line 2: <% without a closing %>"},
      {"\n\n<!--#include file=\"x.asp\"", "/t.asp, line 3: unclosed <!--#include"},
      {"<!--#include page=\"x.asp\"-->", "line 1: malformed include"},
      {"<!--#include file=x.asp-->", "line 1: malformed include"},
      {"<!--#include file=\"\"-->", "line 1: malformed include"},
      {"<%@ LANGUAGE=\"Perl\" %>", "unknown page language 'Perl'"},
      {"<%@ CODEPAGE=12345 %>", "unknown CODEPAGE 12345"},
      {"<%@ LANGUAGE=\"JScript\" %><%@ CODEPAGE=65001 %>", "a second <%@ %> directive"},
      {"<%@ JScript %>", "malformed <%@ %> directive"},
      {"ok\n<SCRIPT LANGUAGE=\"VBScript\" RUNAT=\"Server\">x</SCRIPT>", "line 2: <script runat=\"server\">"},
      {"<%=  %>", "<%= %> without an expression"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseAsp(c.text, "/t.asp");
      // This records the failure without leaving the loop, so one wrongly accepted page does not
      // hide the remaining cases.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(e.description().find(c.message_part), std::string::npos) << e.description();
    }
  }
}

TEST(AspParser, CodePageNumbers) {
  EXPECT_TRUE(CodePageFromNumber(65001).IsUtf8());
  EXPECT_EQ(CodePageFromNumber(936).name(), "GB2312");
  EXPECT_THROW(CodePageFromNumber(1), Error);
}

}  // namespace
}  // namespace velmora
