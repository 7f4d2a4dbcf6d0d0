// Readable names for the controls the code drives. The names themselves are
// the window's contract (the settings file keys its boxes by them and the
// layout table creates the controls under them), so they stay as they are;
// code refers to them through these aliases.
#pragma once

#include <string_view>

namespace velmora::ui::control {

// Search tab.
inline constexpr std::string_view kSearchRelevanceRadio = "单选框1";
// Pairs with kSearchRelevanceRadio. The layout table checks the relevance radio at start, and
// ranking history reads this pair for a keyword line's order caption.
inline constexpr std::string_view kSearchSalesRadio = "单选框2";
inline constexpr std::string_view kSearchKeywordBox = "编辑框1";
inline constexpr std::string_view kSearchQueryButton = "按钮1";
// A digit box that starts at 1. Its text is the page that overall ranks are counted from, and
// history lines copy it as typed.
inline constexpr std::string_view kSearchPageBox = "编辑框2";
// The layout table captions this button "-", so "down" moves to a lower page number.
inline constexpr std::string_view kSearchPageDownButton = "按钮2";
// Captioned "+" in the layout table.
inline constexpr std::string_view kSearchPageUpButton = "按钮3";
inline constexpr std::string_view kSearchStopButton = "按钮7";
// A digit box that starts at 50, beside the label naming how many pages the multi-page query
// covers.
inline constexpr std::string_view kSearchWalkPagesBox = "编辑框3";
inline constexpr std::string_view kSearchWalkButton = "按钮4";
// Checked at start. With kSearchSkuMatchRadio it forms the match pair that every keyword history
// line captions.
inline constexpr std::string_view kSearchTitleMatchRadio = "单选框3";
inline constexpr std::string_view kSearchSkuMatchRadio = "单选框4";
// Sits inside group box 分组框1. Its text becomes the condition field of keyword history lines.
inline constexpr std::string_view kSearchConditionBox = "编辑框4";
inline constexpr std::string_view kSearchHintBox = "编辑框5";
// Ranking history reads column 0 as the page position, 1 as the title and 2 as the link.
inline constexpr std::string_view kSearchList = "超级列表框1";
inline constexpr std::string_view kSearchCleanerButton = "按钮14";
inline constexpr std::string_view kSearchAnnouncement = "标签7";

// Category tab.
inline constexpr std::string_view kCategoryAddressBox = "编辑框6";
inline constexpr std::string_view kCategoryQueryButton = "按钮8";
// The page box of the category tab. A category page of 0 or below still counts as the first page
// when overall ranks are computed.
inline constexpr std::string_view kCategoryPageBox = "编辑框7";
inline constexpr std::string_view kCategoryPageDownButton = "按钮5";
inline constexpr std::string_view kCategoryPageUpButton = "按钮6";
inline constexpr std::string_view kCategoryWalkPagesBox = "编辑框10";
inline constexpr std::string_view kCategoryWalkButton = "按钮9";
inline constexpr std::string_view kCategoryStopButton = "按钮16";
inline constexpr std::string_view kCategoryTitleMatchRadio = "单选框5";
inline constexpr std::string_view kCategorySkuMatchRadio = "单选框6";
inline constexpr std::string_view kCategoryConditionBox = "编辑框8";
inline constexpr std::string_view kCategoryHintBox = "编辑框9";
// Read with the same column order as kSearchList: position, title, link.
inline constexpr std::string_view kCategoryList = "超级列表框2";
inline constexpr std::string_view kCategoryCleanerButton = "按钮15";
// Both announcement labels carry the kAnnouncementLabel trait in the layout table.
inline constexpr std::string_view kCategoryAnnouncement = "标签9";

// Title tab.
inline constexpr std::string_view kHotWordQueryBox = "编辑框16";
inline constexpr std::string_view kHotWordQueryButton = "按钮10";
inline constexpr std::string_view kHotWordBox = "编辑框17";
inline constexpr std::string_view kAddToLibraryButton = "按钮17";
inline constexpr std::string_view kRelatedWordBox = "编辑框14";
inline constexpr std::string_view kWordLibraryBox = "编辑框15";
inline constexpr std::string_view kClearLibraryButton = "按钮19";
inline constexpr std::string_view kKeywordTitlesQueryBox = "编辑框20";
inline constexpr std::string_view kKeywordTitlesButton = "按钮18";
inline constexpr std::string_view kCopyKeywordTitlesButton = "按钮21";
inline constexpr std::string_view kClearKeywordTitlesButton = "按钮23";
inline constexpr std::string_view kKeywordTitlesBox = "编辑框18";
inline constexpr std::string_view kCategoryTitlesButton = "按钮20";
inline constexpr std::string_view kCopyCategoryTitlesButton = "按钮22";
inline constexpr std::string_view kClearCategoryTitlesButton = "按钮24";
// Starts empty, whereas kCategoryAddressBox starts with the hosts' list address prefixed.
inline constexpr std::string_view kCategoryTitlesAddressBox = "编辑框21";
inline constexpr std::string_view kCategoryTitlesBox = "编辑框19";

// History tab.
inline constexpr std::string_view kHistoryBox = "编辑框13";
// Empties the box that AddToHistory appends to. In the layout it lies over that box's lower right
// corner.
inline constexpr std::string_view kClearHistoryButton = "按钮13";

// Under the tabs.
inline constexpr std::string_view kStatusLine = "状态行1";
// Beside it: sign-in and the browser engine, offered as links.
inline constexpr std::string_view kStatusLinks = "状态链接1";

// A detail window's own controls.
inline constexpr std::string_view kDetailRankBox = "编辑框1";
// Repeats kSearchPageBox's name, as kDetailRankBox repeats kSearchKeywordBox's. These names
// resolve among a detail window's own controls, so each pair addresses different controls.
inline constexpr std::string_view kDetailTitleBox = "编辑框2";
inline constexpr std::string_view kDetailLinkBox = "编辑框3";
inline constexpr std::string_view kDetailRankLabel = "标签1";
inline constexpr std::string_view kDetailTitleLabel = "标签2";
inline constexpr std::string_view kDetailLinkLabel = "标签3";
// Names the detail window's history button. The rank and link that AddToHistory records are the
// texts of kDetailRankBox and kDetailLinkBox.
inline constexpr std::string_view kDetailHistoryButton = "按钮1";

}  // namespace velmora::ui::control
