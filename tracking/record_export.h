// Records in the forms that leave the program: the CSV file of an export, and
// the CSV, TSV and JSON that `velmora-check history` prints. Every form has the
// same fields: velmora-check's outcome fields plus ad, the times, the front end
// and the request.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tracking/check_record.h"

namespace velmora::tracking {

enum class RecordFormat { Csv, Tsv, Json };

// The field names, in column order; also the JSON keys.
const std::vector<std::string_view>& RecordFieldNames();

// One record's fields as text, in column order (ad: "true", "false" or empty).
std::vector<std::string> RecordFields(const CheckRecord& record);

// CSV: the byte order mark, a header line and a line per record. TSV: a
// header line and a line per record, with \t, \n, \r and \\ escaped. JSON: one
// object per line, numbers as numbers and ad as true, false or null.
std::string RenderRecords(std::span<const CheckRecord> records, RecordFormat format);

// Told the rows rendered so far before each block of rows and once at the
// end; false stops the rendering.
using RenderProgress = std::function<bool(std::size_t rowsDone)>;

// RenderRecords for a long export: asks `progress` every `every` rows (and
// with every row at the end); nothing when it said stop.
std::optional<std::string> RenderRecords(std::span<const CheckRecord> records, RecordFormat format,
                                         const RenderProgress& progress, std::size_t every);

}  // namespace velmora::tracking
