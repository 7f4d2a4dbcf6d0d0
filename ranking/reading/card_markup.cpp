#include "ranking/reading/card_markup.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ranking/keyword/result_page.h"
#include "ranking/reading/html_scan.h"
#include "ranking/reading/product_fields.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

std::size_t CodePoints(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// An element of the page, as far as finding the list needs: where it sits and
// how many cards it holds (known once it closed).
struct Node {
    int parent = -1;
    int cards = 0;
};

// An element still open during the walk.
struct OpenElement {
    std::string name;  // lower case
    int node = -1;
    bool card = false;          // it is the card being read
    bool sideBox = false;       // it is a side box of the earlier markup
    bool titleElement = false;  // its text is the card's title candidate
    std::size_t contentBegin = 0;
};

struct Card {
    int node = -1;
    bool sideBox = false;
    bool ad = false;
    std::string sku;
    bool linkSeen = false;
    std::string href;
    // The longest of the title attributes and the first image's alt.
    std::string longestTitle;
    std::size_t longestLength = 0;
    bool altSeen = false;
    std::string classTitle;
};

class CardReader {
  public:
    explicit CardReader(std::string_view page) : page_(page), scanner_(page) {}

    LaterMarkupReading Read() {
        std::size_t textStart = 0;
        bool rawText = false;  // the text before the next tag is script or style
        while (const auto tag = scanner_.Next()) {
            if (!rawText) {
                FollowText(page_.substr(textStart, tag->begin - textStart));
            }
            textStart = scanner_.Position();
            rawText = tag->Opens() &&
                      (tag->NameIs("script") || tag->NameIs("style") || tag->NameIs("textarea"));
            if (tag->closing) {
                CloseUpTo(web::AsciiLowered(tag->name), tag->begin);
            } else {
                OpenTag(*tag);
            }
        }
        if (!rawText && textStart < page_.size()) {
            FollowText(page_.substr(textStart));
        }
        while (!open_.empty()) {
            CloseTop(page_.size());
        }
        return Products();
    }

  private:
    // The marketplace marks an ad with a label of its own reading 广告; a
    // title that merely holds the word (广告牌) is no mark.
    void FollowText(std::string_view run) {
        // The marketplace's "nothing found" notice: whatever cards the page
        // shows beside it are recommendations, not results.
        if (openCard_ < 0 && !nothingFound_ &&
            (run.find("没有找到相关") != npos || run.find("没有找到与") != npos)) {
            nothingFound_ = true;
        }
        if (openCard_ < 0 || cards_[openCard_].ad || run.find("广告") == npos) {
            return;
        }
        if (CollapseWhitespace(DecodeEntities(run)) == "广告") {
            cards_[openCard_].ad = true;
        }
    }

    void OpenTag(const HtmlTag& tag) {
        OpenElement element;
        if (tag.Opens()) {
            element.name = web::AsciiLowered(tag.name);
            element.node = static_cast<int>(nodes_.size());
            nodes_.push_back(Node{open_.empty() ? -1 : open_.back().node, 0});
            if (openCard_ < 0 && AttributeValue(tag.attributes, "data-sku")) {
                Card card;
                card.node = element.node;
                card.sideBox = sideBoxes_ > 0;
                card.sku = std::string(*AttributeValue(tag.attributes, "data-sku"));
                cards_.push_back(std::move(card));
                openCard_ = static_cast<int>(cards_.size()) - 1;
                nodes_[element.node].cards = 1;
                element.card = true;
            }
            if (StartsSideBox(tag)) {
                element.sideBox = true;
                ++sideBoxes_;
            }
        }
        if (openCard_ >= 0) {
            FollowInCard(tag, element);
        }
        if (tag.Opens()) {
            ++openByName_[element.name];
            open_.push_back(std::move(element));
        }
    }

    void FollowInCard(const HtmlTag& tag, OpenElement& element) {
        Card& card = cards_[openCard_];
        if (const auto title = AttributeValue(tag.attributes, "title")) {
            std::string text = ProductTitleOfAttribute(*title);
            const std::size_t length = CodePoints(text);
            if (length > card.longestLength) {
                card.longestLength = length;
                card.longestTitle = std::move(text);
            }
        }
        if (!card.altSeen && tag.NameIs("img")) {
            if (const auto alt = AttributeValue(tag.attributes, "alt")) {
                std::string text = ProductTitleOfAttribute(*alt);
                card.altSeen = !text.empty();
                const std::size_t length = CodePoints(text);
                if (length > card.longestLength) {
                    card.longestLength = length;
                    card.longestTitle = std::move(text);
                }
            }
        }
        if (!card.linkSeen && tag.NameIs("a")) {
            if (const auto href = AttributeValue(tag.attributes, "href")) {
                card.linkSeen = true;
                card.href = std::string(*href);
            }
        }
        const auto classes = AttributeValue(tag.attributes, "class");
        if (!classes) {
            return;
        }
        if (web::FindIgnoringAsciiCase(*classes, "_ad_") != npos) {
            card.ad = true;
        }
        if (tag.Opens() && !titleOpen_ && card.classTitle.empty() &&
            web::FindIgnoringAsciiCase(*classes, "title") != npos) {
            element.titleElement = true;
            element.contentBegin = tag.end;
            titleOpen_ = true;
        }
    }

    // A closing tag closes the nearest open element of its name and whatever
    // was left open inside it; one that closes nothing open is passed over.
    void CloseUpTo(const std::string& name, std::size_t at) {
        const auto count = openByName_.find(name);
        if (count == openByName_.end() || count->second == 0) {
            return;
        }
        while (!open_.empty()) {
            const bool match = open_.back().name == name;
            CloseTop(at);
            if (match) {
                return;
            }
        }
    }

    void CloseTop(std::size_t at) {
        OpenElement element = std::move(open_.back());
        open_.pop_back();
        --openByName_[element.name];
        if (element.titleElement) {
            titleOpen_ = false;
            Card& card = cards_[openCard_];
            if (card.classTitle.empty() && at >= element.contentBegin) {
                card.classTitle =
                    ProductTitle(page_.substr(element.contentBegin, at - element.contentBegin));
            }
        }
        if (element.sideBox) {
            --sideBoxes_;
        }
        if (element.card) {
            openCard_ = -1;
            titleOpen_ = false;
        }
        const int parent = nodes_[element.node].parent;
        if (parent >= 0) {
            nodes_[parent].cards += nodes_[element.node].cards;
        }
    }

    // The element a card belongs to: the nearest around it holding another
    // card too; -1 for the page itself. Each element passed on the way up holds
    // this card alone, so no element is passed twice over all cards.
    int GroupOf(const Card& card) const {
        int group = nodes_[card.node].parent;
        while (group >= 0 && nodes_[group].cards < 2 && nodes_[group].parent >= 0) {
            group = nodes_[group].parent;
        }
        return group;
    }

    LaterMarkupReading Products() {
        struct GroupCount {
            int cards = 0;
            int first = 0;
        };
        std::vector<int> groups(cards_.size(), -2);
        std::unordered_map<int, GroupCount> counts;
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            if (cards_[i].sideBox) {
                continue;
            }
            groups[i] = GroupOf(cards_[i]);
            auto [it, added] = counts.try_emplace(groups[i], GroupCount{0, static_cast<int>(i)});
            ++it->second.cards;
        }
        int list = -2;
        GroupCount best;
        for (const auto& [group, count] : counts) {
            if (count.cards > best.cards ||
                (count.cards == best.cards && count.first < best.first)) {
                best = count;
                list = group;
            }
        }
        LaterMarkupReading reading;
        int sideCount = 0;
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            Card& card = cards_[i];
            MarkupProduct product;
            product.side = card.sideBox || groups[i] != list || nothingFound_;
            product.ad = card.ad;
            product.sku = IsSkuNumber(card.sku) ? card.sku : SkuOfLink(card.href);
            product.title = !card.longestTitle.empty() ? std::move(card.longestTitle)
                                                       : std::move(card.classTitle);
            if (product.sku.empty() && product.title.empty()) {
                continue;  // a placeholder the page has yet to fill
            }
            product.link = product.sku.empty() ? ProductLink(card.href) : ItemAddress(product.sku);
            if (product.side) {
                // Side boxes are never ranked; past the cap they are simply not listed.
                if (sideCount < kMaxProductsPerPage) {
                    ++sideCount;
                    reading.products.push_back(std::move(product));
                }
                continue;
            }
            if (++reading.mainCount > kMaxProductsPerPage) {
                reading.overCap = true;
                reading.products.clear();
                reading.products.shrink_to_fit();
                return reading;
            }
            reading.products.push_back(std::move(product));
        }
        return reading;
    }

    std::string_view page_;
    TagScanner scanner_;
    std::vector<Node> nodes_;
    std::vector<OpenElement> open_;
    std::unordered_map<std::string, int> openByName_;
    std::vector<Card> cards_;
    int openCard_ = -1;
    int sideBoxes_ = 0;
    bool titleOpen_ = false;
    bool nothingFound_ = false;
};

}  // namespace

LaterMarkupReading ReadCardMarkup(std::string_view page) {
    return CardReader(page).Read();
}

}  // namespace velmora::ranking
