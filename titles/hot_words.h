// The words the marketplace's search box suggests for a query word, with
// their search counts, and the words its relational search returns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "titles/service_replies.h"
#include "ui/controls.h"
#include "ui/query_context.h"

namespace velmora::titles {

// The entries of a suggestion reply, in reply order: the "amount" and
// "keyword" pairs of the oldest replies where there are any, else the
// entries of the object shapes the service writes today.
std::vector<SuggestedWord> ParseSuggestions(std::string_view reply);

// The lines of the hot-word box: the query word, then one line per suggestion,
// each ending in CR LF.
std::string QueryWordLine(std::string_view queryWord);
std::string SuggestionLines(const std::vector<SuggestedWord>& words);

// The related-word box: each piece between stars on a line of its own.
std::string RelatedLines(std::string_view reply);
// The same box from today's related words: one word a line.
std::string RelatedWordLines(const std::vector<std::string>& words);

// Run by the click handler on the window thread: the button stays grey until
// the query has written both lists, so the lists always come from one run.
void ReserveHotWords(ui::Controls& window);

// Fills the hot-word and related-word boxes for the query word. The related
// words come from today's service; where it gives none, from the older one.
// A suggestion request that fails says why on the status line as well.
void RunHotWords(ui::QueryContext& context);

}  // namespace velmora::titles
