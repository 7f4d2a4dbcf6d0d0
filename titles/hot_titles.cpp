#include "titles/hot_titles.h"

#include "ranking/category/text_between.h"
#include "ranking/keyword/result_page.h"
#include "ranking/keyword/search_pages.h"
#include "ui/control_names.h"
#include "web/codec.h"
#include "web/http_client.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::titles {
namespace {

constexpr std::string_view kKeywordBox = ui::control::kKeywordTitlesQueryBox;
constexpr std::string_view kKeywordTitlesBox = ui::control::kKeywordTitlesBox;
constexpr std::string_view kCategoryBox = ui::control::kCategoryTitlesAddressBox;
constexpr std::string_view kCategoryTitlesBox = ui::control::kCategoryTitlesBox;
constexpr std::string_view kNoInputMessage = "请先输入查询内容!";
constexpr std::string_view kNoProductMessage = "查询出错,请重新查询或者咨询客服!";

std::vector<std::string> Titles(const std::vector<ranking::ResultRow>& rows) {
    std::vector<std::string> titles;
    titles.reserve(rows.size());
    for (const auto& row : rows) {
        titles.push_back(row.title);
    }
    return titles;
}

// Each collection appends its list in one piece, so two collections running
// at once give two whole lists one after the other, never mixed.
void AppendList(ui::Controls& window, std::string_view box,
                const std::vector<ranking::ResultRow>& rows) {
    if (!rows.empty()) {
        window.AppendText(box, NumberedTitleLines(Titles(rows)));
    }
}

}  // namespace

std::string NumberedTitleLines(const std::vector<std::string>& titles) {
    std::string lines;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        lines += web::NumberToText(static_cast<double>(i + 1)) + "：" + titles[i] + "\r\n";
    }
    return lines;
}

void CollectKeywordTitles(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const std::string keyword = window.GetText(kKeywordBox);
    if (keyword.empty()) {
        window.MessageBox(ui::kInfoTitle, kNoInputMessage);
        return;
    }
    const ranking::EngineContext engine{
        context.Fetcher(), context.Hosts(),
        [&context](int64_t milliseconds) { return context.Pause(milliseconds); },
        [&context] {
            return context.IsClosing() ? ranking::StopLevel::Now : ranking::StopLevel::None;
        }};
    const ranking::FetchedUserPage fetched =
        ranking::FetchRelevancePage(engine, ranking::EncodeKeyword(keyword), 1);
    web::RegexObject re;
    AppendList(window, kKeywordTitlesBox, ranking::ParseProducts(re, fetched.page));
}

void CollectCategoryTitles(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const std::string address = window.GetText(kCategoryBox);
    if (address.empty()) {
        window.MessageBox(ui::kInfoTitle, kNoInputMessage);
        return;
    }
    std::string page;
    if (web::HttpClient* http = context.Http()) {
        page = web::FetchPage(*http, address + "&enc=utf-8&page=1");
    }
    web::RegexObject re;
    const auto rows = ranking::ParseProducts(re, ranking::ProductListSection(page));
    if (rows.empty()) {
        window.MessageBox(ui::kPromptTitle, kNoProductMessage);
        return;
    }
    AppendList(window, kCategoryTitlesBox, rows);
}

}  // namespace velmora::titles
