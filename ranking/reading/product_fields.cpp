#include "ranking/reading/product_fields.h"

#include <algorithm>

#include "ranking/reading/html_scan.h"
#include "web/codec.h"
#include "web/regex_object.h"

namespace velmora::ranking {
namespace {

// What the marketplace puts inside a name link beside the name itself: badges
// (自营, 京东超市) and promotional slogans (限时特惠, 下单赠钢化膜).
bool LeftOut(const HtmlTag& tag) {
    return tag.Opens() &&
           (HasClassToken(tag.attributes, "p-tag") || HasClassToken(tag.attributes, "promo-words"));
}

// One run of text between tags, as read. The marketplace writes TABs only to
// indent its markup, and keyword titles have always been read without them, so
// conditions sellers wrote against those titles keep matching: a TAB is
// deleted rather than read as a space.
void AppendRun(std::string& out, std::string_view run) {
    if (run.find('\t') == std::string_view::npos) {
        out += DecodeEntities(run);
        return;
    }
    std::string kept(run);
    std::erase(kept, '\t');
    out += DecodeEntities(kept);
}

}  // namespace

std::string ProductTitle(std::string_view markup) {
    std::string text;
    TagScanner scanner(markup, 0, Comments::HandOut);
    std::size_t textStart = 0;
    // While inside a left-out element: its name and how deep its own kind nests.
    std::string_view skipping;
    int skipDepth = 0;
    while (const auto tag = scanner.Next()) {
        if (skipping.empty()) {
            AppendRun(text, markup.substr(textStart, tag->begin - textStart));
        }
        textStart = scanner.Position();
        if (!skipping.empty()) {
            if (tag->NameIs(skipping)) {
                skipDepth += tag->closing ? -1 : (tag->Opens() ? 1 : 0);
                if (skipDepth == 0) {
                    skipping = {};
                }
            }
            continue;
        }
        if (LeftOut(*tag)) {
            skipping = tag->name;
            skipDepth = 1;
        } else if (tag->NameIs("br")) {
            text += ' ';  // a line break between two words still parts them
        }
    }
    if (skipping.empty() && textStart < markup.size()) {
        AppendRun(text, markup.substr(textStart));
    }
    return web::SanitizeUtf8(CollapseWhitespace(text));
}

std::string ProductTitleOfAttribute(std::string_view value) {
    std::string text;
    AppendRun(text, value);
    return web::SanitizeUtf8(CollapseWhitespace(text));
}

std::string ProductLink(std::string_view href) {
    // StripTags leaves valid UTF-8, and decoding only ever adds whole characters.
    return DecodeEntities(web::StripTags(href));
}

}  // namespace velmora::ranking
