#include "titles/hot_titles.h"

#include "app/rank_tabs/status_line.h"
#include "checks/fetch_session.h"
#include "ranking/rank_engine.h"
#include "ranking/rank_request.h"
#include "ui/control_names.h"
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
constexpr std::string_view kNoTitlesStatus = "热卖标题没有取到：";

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

// Page 1 of the request, fetched and read as a rank check reads it.
ranking::PageValue ReadFirstPage(ui::QueryContext& context, const ranking::RankRequest& request) {
    const checks::SessionCheck check = context.Session().StartCheck();
    web::RegexObject re;
    return ranking::ReadRankPage(request, check.Context(), re, 1, request.pageText);
}

// A page without titles says on the status line what came back instead, in
// the words the rank tabs use, so a failed fetch never passes for an empty list.
void TellHowItWent(const ui::QueryContext& context, const ranking::PageValue& page) {
    if (context.IsClosing()) {
        return;  // closing the program is no failure of the page
    }
    ui::Controls& window = context.Window();
    if (page.rows.empty()) {
        const std::string_view why = page.kind == ranking::PageKind::Failed
                                         ? app::TextOfReason(page.reason)
                                         : app::TextOfKind(page.kind);
        window.SetText(ui::control::kStatusLine, std::string(kNoTitlesStatus) + std::string(why));
        return;
    }
    window.SetText(ui::control::kStatusLine,
                   "已取到" + web::NumberToText(page.ProductCount()) + "个热卖标题");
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
    ranking::RankRequest request;
    request.source = ranking::RankSource::KeywordSearch;
    request.keyword = keyword;
    request.order = ranking::SearchOrder::Relevance;
    const ranking::PageValue page = ReadFirstPage(context, request);
    AppendList(window, kKeywordTitlesBox, page.rows);
    TellHowItWent(context, page);
}

void CollectCategoryTitles(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    const std::string address = window.GetText(kCategoryBox);
    if (address.empty()) {
        window.MessageBox(ui::kInfoTitle, kNoInputMessage);
        return;
    }
    ranking::RankRequest request;
    request.source = ranking::RankSource::CategoryList;
    // Read as typed, with "&page=1" after it as for every list page.
    request.listAddress = address + "&enc=utf-8";
    const ranking::PageValue page = ReadFirstPage(context, request);
    TellHowItWent(context, page);
    if (page.rows.empty()) {
        window.MessageBox(ui::kPromptTitle, kNoProductMessage);
        return;
    }
    AppendList(window, kCategoryTitlesBox, page.rows);
}

}  // namespace velmora::titles
