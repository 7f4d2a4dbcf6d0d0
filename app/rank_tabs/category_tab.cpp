/*
 * Describes the category tab's controls as a RankTab and turns them into a category-list rank
 * request at the click. ReserveCategoryTab greys both query buttons. CategoryWalkMayStart stops a
 * walk whose condition box is empty. ReadCategoryRequest takes the shared part from
 * ReadTabRequest, then adds the category-list source and the address box's text.
 */
#include "app/rank_tabs/category_tab.h"

#include "ui/control_names.h"
#include "web/text.h"

namespace velmora::app {
namespace {}  // namespace

// The category walk words its messages as the single-page query does.
const RankTab kCategoryTab{ui::control::kCategoryPageBox,
                           ui::control::kCategoryWalkPagesBox,
                           ui::control::kCategoryConditionBox,
                           ui::control::kCategoryHintBox,
                           ui::control::kCategoryList,
                           ui::control::kCategoryQueryButton,
                           ui::control::kCategoryWalkButton,
                           ui::control::kCategoryTitleMatchRadio,
                           ui::control::kCategorySkuMatchRadio,
                           &ui::QueryContext::categoryWalkActive,
                           FoundMessage,
                           NotFoundMessage,
                           1};

void ReserveCategoryTab(ui::Controls& window) {
    ReserveTab(window, kCategoryTab);
}

bool CategoryWalkMayStart(ui::Controls& window) {
    if (!window.GetText(kCategoryTab.conditionBox).empty()) {
        return true;
    }
    window.MessageBox(ui::kInfoTitle, "请先输入匹配条件后再进行多页查询!");
    return false;
}

std::optional<ranking::RankRequest> ReadCategoryRequest(ui::Controls& window,
                                                        ranking::RankMode mode) {
    auto request = ReadTabRequest(window, kCategoryTab, mode);
    if (!request) {
        // Re-enables both buttons that ReserveTab greyed; the empty string also replaces the
        // querying status, so a refused click leaves no "querying" word behind.
        ReleaseTab(window, kCategoryTab, "");
        return std::nullopt;
    }
    request->source = ranking::RankSource::CategoryList;
    request->listAddress = window.GetText(ui::control::kCategoryAddressBox);
    return request;
}

}  // namespace velmora::app
