#include "ranking/reading/later_markup.h"

#include <optional>
#include <utility>

#include "ranking/keyword/result_page.h"
#include "ranking/reading/html_scan.h"
#include "ranking/reading/product_fields.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

// A product's address: the item page of its SKU, else the link as the
// product pattern's reading gives it.
std::string LinkOf(std::string_view href, const std::string& sku) {
    return sku.empty() ? ProductLink(href) : ItemAddress(sku);
}

// Counts how deep the walk is inside one element, by the tags of its own name:
// good enough for the marketplace's markup, and it never stalls on broken markup.
class ElementDepth {
  public:
    void Start(const HtmlTag& tag) {
        name_ = std::string(tag.name);
        depth_ = 1;
    }
    bool Open() const { return depth_ > 0; }
    // Follows one tag; true when it closed the element.
    bool Follow(const HtmlTag& tag) {
        if (depth_ == 0 || !tag.NameIs(name_)) {
            return false;
        }
        if (tag.closing) {
            --depth_;
            return depth_ == 0;
        }
        if (tag.Opens()) {
            ++depth_;
        }
        return false;
    }
    void Reset() { depth_ = 0; }

  private:
    std::string name_;
    int depth_ = 0;
};

// Where a name block's title markup lies, and the link it names.
struct NameRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string href;
};

// One name block (class p-name, with any further tokens): the first anchor in
// it, and where the first <em> in that anchor closes.
class NameBlock {
  public:
    void Start(const HtmlTag& tag) {
        *this = NameBlock();
        element_.Start(tag);
    }
    bool Open() const { return element_.Open(); }

    // Follows one tag inside the block; true when the block closed with it.
    bool Follow(const HtmlTag& tag) {
        if (!tag.closing && tag.NameIs("a") && !anchorSeen_) {
            anchorSeen_ = true;
            anchorOpen_ = true;
            anchorBegin_ = tag.end;
            href_ = std::string(AttributeValue(tag.attributes, "href").value_or(""));
        } else if (tag.closing && tag.NameIs("a") && anchorOpen_) {
            anchorOpen_ = false;
            anchorEnd_ = tag.begin;
        } else if (!tag.closing && tag.NameIs("em") && anchorOpen_ && !emSeen_) {
            emSeen_ = true;
            emOpen_ = true;
        } else if (tag.closing && tag.NameIs("em") && emOpen_) {
            emOpen_ = false;
            emEnd_ = tag.begin;
        }
        return element_.Follow(tag);
    }

    // The block as read up to `at`, where it ended or was cut off; nothing
    // without an anchor. The title is the anchor's markup, as the product
    // pattern's reading takes it: the <em> today's pages put the whole name in,
    // and what older pages wrote beside a brand-only <em>. An anchor cut off
    // after its <em> ends with the <em>: what follows it is no name.
    std::optional<NameRange> Finish(std::size_t at) {
        element_.Reset();
        if (!anchorSeen_) {
            return std::nullopt;
        }
        NameRange range;
        range.href = std::move(href_);
        range.begin = anchorBegin_;
        if (!anchorOpen_) {
            range.end = anchorEnd_;
        } else {
            range.end = emSeen_ && !emOpen_ ? emEnd_ : at;
        }
        if (range.end < range.begin) {
            range.end = range.begin;
        }
        return range;
    }

  private:
    ElementDepth element_;
    bool anchorSeen_ = false;
    bool anchorOpen_ = false;
    bool emSeen_ = false;
    bool emOpen_ = false;
    std::size_t anchorBegin_ = 0;
    std::size_t anchorEnd_ = 0;
    std::size_t emEnd_ = 0;
    std::string href_;
};

// An element inside an item that carries its own SKU (j-sku-item): list pages
// put one per colour or model tab in an item, only one of them shown.
struct SkuElement {
    bool present = false;
    std::string sku;
    bool selected = false;  // the tab on show
    bool hidden = false;
    std::optional<NameRange> name;
};

bool IsHidden(const HtmlTag& tag) {
    if (HasClassToken(tag.attributes, "hide")) {
        return true;
    }
    const auto style = AttributeValue(tag.attributes, "style");
    if (!style) {
        return false;
    }
    std::string compact;
    for (const char c : *style) {
        if (c != ' ' && c != '\t') {
            compact += c;
        }
    }
    return web::FindIgnoringAsciiCase(compact, "display:none") != std::string_view::npos;
}

bool IsResultItem(const HtmlTag& tag) {
    return !tag.closing && tag.NameIs("li") && HasClassToken(tag.attributes, "gl-item");
}

bool IsNameBlock(const HtmlTag& tag) {
    return tag.Opens() && HasClassToken(tag.attributes, "p-name");
}

// One result item (li.gl-item) as the walk goes through it.
class ResultItem {
  public:
    ResultItem(const HtmlTag& tag, bool side) : side_(side) {
        element_.Start(tag);
        if (const auto sku = AttributeValue(tag.attributes, "data-sku")) {
            carriesSku_ = true;
            liSku_ = std::string(*sku);
        }
        if (tag.selfClosing) {
            element_.Reset();
        }
    }

    // Follows one tag inside the item; true when the item closed with it.
    bool Follow(const HtmlTag& tag) {
        if (!tag.closing && HasClassToken(tag.attributes, "p-promo-flag")) {
            ad_ = true;
        }
        if (block_.Open()) {
            if (block_.Follow(tag)) {
                Keep(block_.Finish(tag.begin));
            }
        } else if (IsNameBlock(tag) && !HasName()) {
            block_.Start(tag);
        }
        if (skuDepth_.Open()) {
            if (skuDepth_.Follow(tag)) {
                EndSkuElement(tag.begin);
            }
        } else if (tag.Opens() && HasClassToken(tag.attributes, "j-sku-item")) {
            if (const auto sku = AttributeValue(tag.attributes, "data-sku")) {
                carriesSku_ = true;
                current_ = SkuElement{true, std::string(*sku),
                                      HasClassToken(tag.attributes, "tab-cnt-i-selected"),
                                      IsHidden(tag), std::nullopt};
                skuDepth_.Start(tag);
            }
        }
        return element_.Follow(tag);
    }

    // The product the item shows, read up to `at`; nothing for an item
    // without data-sku or without a name block.
    std::optional<MarkupProduct> Finish(std::string_view page, std::size_t at) {
        if (block_.Open()) {
            Keep(block_.Finish(at));
        }
        if (skuDepth_.Open()) {
            EndSkuElement(at);
        }
        if (!carriesSku_) {
            return std::nullopt;
        }
        std::string sku = liSku_;
        std::optional<NameRange>* name = &liName_;
        for (SkuElement* shown : {&selected_, &visible_, &first_}) {
            if (shown->present) {
                sku = shown->sku;
                if (shown->name) {
                    name = &shown->name;
                }
                break;
            }
        }
        if (!*name) {
            return std::nullopt;
        }
        MarkupProduct product;
        product.side = side_;
        product.ad = ad_;
        product.title = ProductTitle(page.substr((*name)->begin, (*name)->end - (*name)->begin));
        product.sku = IsSkuNumber(sku) ? sku : SkuOfLink((*name)->href);
        product.link = LinkOf((*name)->href, product.sku);
        return product;
    }

  private:
    bool HasName() const {
        return skuDepth_.Open() ? current_.name.has_value() : liName_.has_value();
    }

    void Keep(std::optional<NameRange> range) {
        std::optional<NameRange>& slot = skuDepth_.Open() ? current_.name : liName_;
        if (!slot) {
            slot = std::move(range);
        }
    }

    void EndSkuElement(std::size_t at) {
        if (block_.Open()) {
            Keep(block_.Finish(at));
        }
        skuDepth_.Reset();
        if (!first_.present) {
            first_ = current_;
        }
        if (!visible_.present && !current_.hidden) {
            visible_ = current_;
        }
        if (!selected_.present && current_.selected && !current_.hidden) {
            selected_ = current_;
        }
    }

    bool side_;
    bool ad_ = false;
    bool carriesSku_ = false;
    std::string liSku_;
    std::optional<NameRange> liName_;
    ElementDepth element_;
    NameBlock block_;
    ElementDepth skuDepth_;
    SkuElement current_;
    SkuElement first_;
    SkuElement visible_;
    SkuElement selected_;
};

class LaterReader {
  public:
    explicit LaterReader(std::string_view page) : page_(page), scanner_(page) {}

    LaterMarkupReading Read() {
        while (const auto tag = scanner_.Next()) {
            Follow(*tag);
            if (reading_.overCap) {
                reading_.products.clear();
                reading_.products.shrink_to_fit();
                return std::move(reading_);
            }
        }
        EndItem(page_.size());
        EndSideBlock(page_.size());
        return std::move(reading_);
    }

  private:
    void Follow(const HtmlTag& tag) {
        if (IsResultItem(tag)) {
            // Items never nest: a new one ends the one before, closed or not.
            EndItem(tag.begin);
            EndSideBlock(tag.begin);
            item_.emplace(tag, side_.Open());
            FollowSideBox(tag);
            return;
        }
        if (item_) {
            if (item_->Follow(tag)) {
                EndItem(tag.end);
            }
        } else if (sideBlock_.Open()) {
            if (sideBlock_.Follow(tag)) {
                AddSideBlock(sideBlock_.Finish(tag.begin));
            }
        } else if (side_.Open() && IsNameBlock(tag)) {
            sideBlock_.Start(tag);
        } else if (!side_.Open() && StartsSideBox(tag)) {
            side_.Start(tag);
            return;
        }
        FollowSideBox(tag);
    }

    void FollowSideBox(const HtmlTag& tag) {
        if (side_.Follow(tag)) {
            // What the box held ends with it.
            EndItem(tag.begin);
            EndSideBlock(tag.begin);
        }
    }

    void EndItem(std::size_t at) {
        if (!item_) {
            return;
        }
        auto product = item_->Finish(page_, at);
        item_.reset();
        if (product) {
            Add(std::move(*product));
        }
    }

    void EndSideBlock(std::size_t at) {
        if (sideBlock_.Open()) {
            AddSideBlock(sideBlock_.Finish(at));
        }
    }

    // A name block straight in a side box, without an item around it: its SKU
    // comes from its link.
    void AddSideBlock(std::optional<NameRange> range) {
        if (!range) {
            return;
        }
        MarkupProduct product;
        product.side = true;
        product.title = ProductTitle(page_.substr(range->begin, range->end - range->begin));
        product.sku = SkuOfLink(range->href);
        product.link = LinkOf(range->href, product.sku);
        Add(std::move(product));
    }

    void Add(MarkupProduct product) {
        if (product.side) {
            // Side boxes are never ranked; past the cap they are simply not listed.
            if (sideCount_ < kMaxProductsPerPage) {
                ++sideCount_;
                reading_.products.push_back(std::move(product));
            }
            return;
        }
        if (++reading_.mainCount > kMaxProductsPerPage) {
            reading_.overCap = true;
            return;
        }
        reading_.products.push_back(std::move(product));
    }

    std::string_view page_;
    TagScanner scanner_;
    ElementDepth side_;
    std::optional<ResultItem> item_;
    NameBlock sideBlock_;
    int sideCount_ = 0;
    LaterMarkupReading reading_;
};

}  // namespace

bool StartsSideBox(const HtmlTag& tag) {
    if (!tag.Opens()) {
        return false;
    }
    if (const auto id = AttributeValue(tag.attributes, "id")) {
        for (const std::string_view prefix :
             {"j_promhotsalewrap", "j_promgoodswrap", "j_recommend", "j_history", "hotsale"}) {
            if (web::FindIgnoringAsciiCase(*id, prefix) == 0) {
                return true;
            }
        }
    }
    return HasClassToken(tag.attributes, "hot-sales") || HasClassToken(tag.attributes, "m-aside");
}

LaterMarkupReading ReadLaterMarkup(std::string_view page) {
    return LaterReader(page).Read();
}

std::string ItemAddress(std::string_view sku) {
    return "//item.jd.com/" + std::string(sku) + ".html";
}

}  // namespace velmora::ranking
