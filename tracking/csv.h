// CSV as spreadsheet programs read it: UTF-8 with a byte order mark (without
// one they guess a local code page and garble Chinese text), RFC 4180 quoting,
// CRLF line ends, and no cell that a spreadsheet would run as a formula.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::tracking {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One cell: quoted when it holds a quote, comma or line break (quotes
// doubled); a cell beginning with =, +, - or @ gets a leading ' first.
std::string CsvCell(std::string_view text);

// Cells joined with commas, ending in CRLF.
std::string CsvLine(const std::vector<std::string>& cells);

// A whole file: the byte order mark, one header line, then the rows.
std::string CsvDocument(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);

}  // namespace velmora::tracking
