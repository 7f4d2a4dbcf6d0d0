// A query as a click starts it, on one thread: the request read from the
// controls, the walk armed, then the query run. The window reads at the
// click on its own thread and runs on a worker; tests and benchmarks that
// drive the rank tabs without a window do both here.
#pragma once

#include "app/rank_tabs/category_tab.h"
#include "app/rank_tabs/keyword_tab.h"
#include "app/rank_tabs/rank_tab.h"
#include "ui/query_context.h"

namespace velmora::app {

inline void RunKeywordQuery(ui::QueryContext& context, ranking::RankMode mode) {
    if (const auto request = ReadKeywordRequest(context.Window(), mode)) {
        ArmWalk(context, kKeywordTab, *request);
        RunRankQuery(context, kKeywordTab, *request);
    }
}

inline void RunCategoryQuery(ui::QueryContext& context, ranking::RankMode mode) {
    if (const auto request = ReadCategoryRequest(context.Window(), mode)) {
        ArmWalk(context, kCategoryTab, *request);
        RunRankQuery(context, kCategoryTab, *request);
    }
}

inline void RunSinglePageKeywordQuery(ui::QueryContext& context) {
    RunKeywordQuery(context, ranking::RankMode::SinglePage);
}
inline void RunKeywordWalk(ui::QueryContext& context) {
    RunKeywordQuery(context, ranking::RankMode::Walk);
}
inline void RunSinglePageCategoryQuery(ui::QueryContext& context) {
    RunCategoryQuery(context, ranking::RankMode::SinglePage);
}
inline void RunCategoryWalk(ui::QueryContext& context) {
    RunCategoryQuery(context, ranking::RankMode::Walk);
}

}  // namespace velmora::app
