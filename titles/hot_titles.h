// Numbered titles of the first result page of a keyword or of a category, for
// a seller to model a title on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/query_context.h"

namespace velmora::titles {

// "1：title" lines, each ending in CR LF, numbered from 1.
std::string NumberedTitleLines(const std::vector<std::string>& titles);

// Appends the titles of user page 1 of the keyword in the keyword box.
void CollectKeywordTitles(ui::QueryContext& context);

// Appends the titles of page 1 of the category address in its box.
void CollectCategoryTitles(ui::QueryContext& context);

}  // namespace velmora::titles
