/*
 * Fills the hot-word tab. The tab shows the query word, its suggested words with their amounts,
 * and related words. Each fetch gives back its body, or an empty text together with a failure
 * reason. Only the suggestion fetch reports its reason on the status line, and the status line is
 * cleared once an earlier suggestion failure no longer holds. Related words come first from the
 * api host's reader; when that gives none, they come from the relational host's star-separated
 * reply. RunHotWords ends by re-enabling the query button that ReserveHotWords disables.
 */
#include "titles/hot_words.h"

#include <memory>

#include "app/rank_tabs/status_line.h"
#include "ranking/page_fetch.h"
#include "ui/control_names.h"
#include "web/codec.h"
#include "web/http_client.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::titles {
namespace {

constexpr std::string_view kQueryWordBox = ui::control::kHotWordQueryBox;
constexpr std::string_view kQueryButton = ui::control::kHotWordQueryButton;
constexpr std::string_view kHotWordBox = ui::control::kHotWordBox;
constexpr std::string_view kRelatedBox = ui::control::kRelatedWordBox;

// Group 1 captures the amount digits. Group 2 captures the keyword, matched lazily up to the next
// quote.
constexpr std::string_view kSuggestionPattern = "\"amount\":(\\d+),\"keyword\":\"(.*?)\"";
constexpr std::string_view kNoSuggestionMessage = "查询结果关键词数量：0,请更换关键词查询!";
constexpr std::string_view kLineEnd = "\r\n";

constexpr std::string_view kSuggestionFailedStatus = "热搜词没有取到：";

struct FetchedReply {
    std::string text;  // empty when the fetch failed
    ranking::FailureReason reason = ranking::FailureReason::None;
};

// A missing HTTP client counts as a network failure, and a failed fetch takes its reason from
// ranking::ReasonOf.
FetchedReply FetchReply(ui::QueryContext& context, const std::string& address) {
    const std::shared_ptr<web::HttpClient> http = context.Session().Http();
    if (http == nullptr) {
        return {{}, ranking::FailureReason::Network};
    }
    web::FetchRequest request;
    request.url = address;
    web::FetchResult result = http->Fetch(request);
    if (!result.ok) {
        return {{}, ranking::ReasonOf(result)};
    }
    return {std::move(result.body), ranking::FailureReason::None};
}

}  // namespace

// When the pattern fails or finds no pairs, the whole reply goes to ReadSuggestionObjects instead.
std::vector<SuggestedWord> ParseSuggestions(std::string_view reply) {
    std::vector<SuggestedWord> words;
    web::RegexObject re;
    // One entry never spans lines; field names may come in any letter case.
    if (!re.Execute(kSuggestionPattern, reply, /*caseSensitive=*/false, /*multiline=*/false,
                    /*global=*/true, /*quotePlaceholder=*/true)) {
        return ReadSuggestionObjects(reply);
    }
    // Matches are numbered from 1 through MatchCount.
    for (int i = 1; i <= re.MatchCount(); ++i) {
        words.push_back({re.SubMatchText(i, 2), re.SubMatchText(i, 1)});
    }
    // Today's replies carry no such pairs.
    return words.empty() ? ReadSuggestionObjects(reply) : words;
}

std::string QueryWordLine(std::string_view queryWord) {
    return std::string(queryWord) + "   (查询词)" + std::string(kLineEnd);
}

std::string SuggestionLines(const std::vector<SuggestedWord>& words) {
    std::string lines;
    for (const SuggestedWord& entry : words) {
        lines += entry.word + "   (竞争指数:" + entry.amount + ")" + std::string(kLineEnd);
    }
    return lines;
}

// Each star-separated piece goes on its own line; following SplitText, a trailing star adds no
// empty line.
std::string RelatedLines(std::string_view reply) {
    std::string lines;
    for (const std::string& piece : web::SplitText(reply, "*")) {
        lines += piece + std::string(kLineEnd);
    }
    return lines;
}

std::string RelatedWordLines(const std::vector<std::string>& words) {
    std::string lines;
    for (const std::string& word : words) {
        lines += word + std::string(kLineEnd);
    }
    return lines;
}

void ReserveHotWords(ui::Controls& window) {
    window.SetEnabled(kQueryButton, false);
}

void RunHotWords(ui::QueryContext& context) {
    ui::Controls& window = context.Window();
    window.SetText(kHotWordBox, "");
    window.SetText(kRelatedBox, "");
    const std::string queryWord = window.GetText(kQueryWordBox);
    window.AppendText(kHotWordBox, QueryWordLine(queryWord));
    const std::string encoded = web::UrlEncode(queryWord, /*keepSafe=*/true, /*utf8=*/true);

    const FetchedReply suggestions =
        FetchReply(context, context.Hosts().suggest + "/?key=" + encoded);
    // A failed fetch leaves empty text here, so words is empty and the message box below also
    // shows.
    const auto words = ParseSuggestions(suggestions.text);
    if (context.IsClosing()) {
        // Closing the program is no failure of the service to report.
    } else if (suggestions.reason != ranking::FailureReason::None) {
        window.SetText(ui::control::kStatusLine,
                       std::string(kSuggestionFailedStatus) +
                           std::string(app::TextOfReason(suggestions.reason)));
    } else if (window.GetText(ui::control::kStatusLine).starts_with(kSuggestionFailedStatus)) {
        // An earlier failure no longer holds.
        window.SetText(ui::control::kStatusLine, "");
    }
    if (words.empty()) {
        window.MessageBox(ui::kInfoTitle, kNoSuggestionMessage, ui::MessageButtons::Ok,
                          ui::MessageIcon::Error);
    } else {
        window.AppendText(kHotWordBox, SuggestionLines(words));
    }

    // Only when the api host's reader yields no words is the relational host fetched.
    const std::vector<std::string> relatedWords = ReadRelatedWords(
        FetchReply(context, RelatedWordsAddress(context.Hosts().api, queryWord)).text);
    const std::string related =
        relatedWords.empty()
            ? RelatedLines(FetchReply(context, context.Hosts().relational +
                                                   "/relationalSearch?keyword=" + encoded)
                               .text)
            : RelatedWordLines(relatedWords);
    // Nothing is appended when both sources gave no related words.
    if (!related.empty()) {
        window.AppendText(kRelatedBox, related);
    }
    window.SetEnabled(kQueryButton, true);
}

}  // namespace velmora::titles
