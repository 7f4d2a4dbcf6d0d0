// Reading the replies of the marketplace's word services: the search box's
// suggestions in every shape they have come in, and the related words of
// today's search page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::titles {

struct SuggestedWord {
    std::string word;
    std::string amount;  // digits as the service sent them

    friend bool operator==(const SuggestedWord&, const SuggestedWord&) = default;
};

// The scalar members of one JSON object of a reply: names in lower case,
// strings decoded, numbers and literals as written.
struct ReplyMember {
    std::string name;
    std::string value;
};
using ReplyObject = std::vector<ReplyMember>;

// Every object in a reply, each as soon as it closes (so a list's entries in
// list order), whatever wraps them: a callback, an envelope, stray text. A
// broken reply gives the objects read before the break. Never recurses, so
// no nesting can exhaust the stack.
std::vector<ReplyObject> ReplyObjects(std::string_view reply);

// Suggestions written as objects: {"key":…,"qre":N} (the list may end in a
// {"version":…} entry), {"keyword":…,"qresult":N} or {"amount":N,"keyword":…}.
// The count, a run of digits as a number or a string, is the suggestion's
// amount; an entry without a word or a count is not a suggestion.
std::vector<SuggestedWord> ReadSuggestionObjects(std::string_view reply);

// The related-words request of today's search page, on the host of the
// marketplace's JSON services.
std::string RelatedWordsAddress(std::string_view apiHost, std::string_view word);

// The words of a related-words reply, {keywordType, searchKey, keyword}
// entries, in reply order: the keyword, or the search key where it has none.
std::vector<std::string> ReadRelatedWords(std::string_view reply);

}  // namespace velmora::titles
