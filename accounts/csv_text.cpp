/*
 * Builds CSV lines: CsvLine marks formula-like text, and CsvQuote encloses a field only where its
 * characters require it.
 */
#include "accounts/csv_text.h"

namespace velmora {

std::string CsvQuote(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    // Doubles an inner quote: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvLine(const std::vector<CsvField>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& text = fields[i].text;
    // A spreadsheet would run a name such as "=HYPERLINK(...)" as a formula.
    const bool formula =
        fields[i].is_text && !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    // The apostrophe goes in before quoting, so it lands inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    line += CsvQuote(formula ? "'" + text : text);
  }
  return line + "\r\n";
}

}  // namespace velmora
