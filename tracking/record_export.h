// Records in the forms that leave the program: the CSV file of an export, and
// the CSV, TSV and JSON that `velmora-check history` prints. The script forms
// have the same fields: velmora-check's outcome fields plus ad, the times, the
// front end, the request and the engine. The seller's CSV, the export's
// default, has Chinese columns a spreadsheet reader takes in at a glance.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tracking/check_record.h"
#include "tracking/check_store.h"

namespace velmora::tracking {

enum class RecordFormat {
    Csv,
    Tsv,
    Json,
    // 时间, 跟踪名称, 关键词/类目, 条件, 结果, 页, 位, 总排名, 广告, 引擎, 地区,
    // 原因, then 标题 and 链接: words instead of stable names, empty cells for
    // what a check did not find, links that open with a click.
    SellerCsv,
};

// The seller's CSV column names, in order.
const std::vector<std::string_view>& SellerColumnNames();

// The outcome in a few words: 找到, 找到（广告位）, 前5页没有找到, 第3页没有找到,
// 已停止（读到第2页）, 检查失败.
std::string ResultText(const CheckRecord& record);

// The field names, in column order; also the JSON keys.
const std::vector<std::string_view>& RecordFieldNames();

// How the window and the CSV name the engine kept in a record: 直接请求,
// 内置浏览器, Chromium; empty where it is not known.
std::string_view EngineText(std::string_view engine);

// One record's fields as text, in column order (ad: "true", "false" or empty).
std::vector<std::string> RecordFields(const CheckRecord& record);

// CSV: the byte order mark, a header line and a line per record. TSV: a
// header line and a line per record, with \t, \n, \r and \\ escaped. JSON: one
// object per line, numbers as numbers and ad as true, false or null.
// `tracked` names the 跟踪名称 of the seller's CSV: a record takes the name of
// the tracked check with its request.
std::string RenderRecords(std::span<const CheckRecord> records, RecordFormat format,
                          std::span<const TrackedCheck> tracked = {});

// Told the rows rendered so far before each block of rows and once at the
// end; false stops the rendering.
using RenderProgress = std::function<bool(std::size_t rowsDone)>;

// RenderRecords for a long export: asks `progress` every `every` rows (and
// with every row at the end); nothing when it said stop.
std::optional<std::string> RenderRecords(std::span<const CheckRecord> records, RecordFormat format,
                                         const RenderProgress& progress, std::size_t every,
                                         std::span<const TrackedCheck> tracked = {});

}  // namespace velmora::tracking
