// CsvText: the lines of a CSV file for spreadsheets (comma-separated, CRLF line ends).
//
//   std::string out = kCsvByteOrderMark;
//   out += CsvLine({"name", "balance"});
//
// A field holding a comma, a double quote, CR or LF is enclosed in double quotes with its quotes
// doubled. A text field that a spreadsheet would take as a formula (one starting with "=", "+",
// "-", "@", TAB or CR) gets an apostrophe in front; numbers and dates are passed as they are.
// Thread-safety: plain functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// U+FEFF in UTF-8: tells spreadsheets the file is UTF-8.
inline constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";

struct CsvField {
  std::string text;
  bool is_text = true;  // false for numbers and dates, which are never taken for formulas
};

std::string CsvQuote(std::string_view field);
std::string CsvLine(const std::vector<CsvField>& fields);

}  // namespace velmora
