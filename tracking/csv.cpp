/*
 * Writes CSV for spreadsheets: CsvCell guards and quotes one cell, CsvLine joins cells with commas
 * and ends with CRLF, and CsvDocument puts kUtf8Bom before the header and the rows.
 */
#include "tracking/csv.h"

namespace velmora::tracking {

std::string CsvCell(std::string_view text) {
    std::string cell;
    // A leading =, +, - or @ gets an apostrophe so that a spreadsheet shows the cell as text
    // instead of evaluating it; for example, -3 becomes '-3.
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
        cell += '\'';
    }
    cell += text;
    // A cell is quoted only when it holds a quote, comma, CR or LF, and each inner quote is
    // doubled: a"b,c becomes "a""b,c".
    if (cell.find_first_of("\",\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    for (const char c : cell) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string CsvLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += CsvCell(cells[i]);
    }
    return line + "\r\n";
}

std::string CsvDocument(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
    std::string document(kUtf8Bom);
    document += CsvLine(header);
    for (const auto& row : rows) {
        document += CsvLine(row);
    }
    return document;
}

}  // namespace velmora::tracking
