/*
 * Builds the text of fake marketplace pages and service replies: a search result page, a category
 * list page, a suggestion reply and a star-joined relational reply. Both page builders push every
 * line through one PageWriter, so the PageStyle decides the line end of every line. Both also emit
 * each product through WriteProduct, which places the product's link and title among lookalike
 * markup such as the image anchor, client-side templates and promoted boxes. CategorySideProducts
 * supplies the category page's fixed promoted and history entries. ProductLink is shared with the
 * tests, which compare what a pattern extracts against each product's link and raw title HTML.
 */
#include "tests/support/fake_pages.h"

#include <string_view>

namespace velmora::testing {
namespace {

// Collects a page line by line, so the line ends follow the style in one place.
class PageWriter {
  public:
    // The line end is a string literal with static storage, so holding it as a string_view stays
    // valid for the writer's whole life; crlf picks "\r\n", otherwise "\n".
    explicit PageWriter(const PageStyle& style) : eol_(style.crlf ? "\r\n" : "\n") {}

    // Appends the text and then the line end, and returns the writer so calls chain; line breaks
    // inside the text itself are kept as given.
    PageWriter& Line(std::string_view text) {
        page_ += text;
        page_ += eol_;
        return *this;
    }
    // Moves the collected page out, so it is meant as the last call; after it the writer no longer
    // holds the page.
    std::string Take() { return std::move(page_); }

  private:
    std::string_view eol_;
    std::string page_;
};

// The title as plain text for the anchors' title attribute: tags dropped and the
// characters that would end the attribute or open a tag written as entities.
std::string TitleAttribute(std::string_view titleHtml) {
    // Walks the title once: everything from a '<' through the next '>' is dropped, a double quote
    // becomes &quot; and every other character is copied. For example a<b>c"d gives ac&quot;d. A
    // '>' outside a tag is dropped as well, and characters such as '&' pass unchanged.
    std::string text;
    bool inTag = false;
    for (const char c : titleHtml) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (inTag) {
            continue;
        } else if (c == '"') {
            text += "&quot;";
        } else {
            text += c;
        }
    }
    return text;
}

// Writes the head used by both page kinds. Its script quotes each product's SKU and joins them
// with commas, so SKUs 7 and 8 give "7","8" and no products give an empty list.
void WriteHead(PageWriter& page, const PageStyle& style, std::string_view title,
               const std::vector<FakeProduct>& products) {
    std::string skuList;
    for (const FakeProduct& product : products) {
        skuList += (skuList.empty() ? "\"" : ",\"") + product.sku + "\"";
    }
    page.Line("<!DOCTYPE html>")
        .Line("<html lang=\"zh-CN\">")
        .Line("<head>")
        .Line("<meta charset=\"" + style.metaCharset + "\">")
        .Line("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">")
        .Line("<title>" + std::string(title) + "</title>")
        .Line(
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"//misc.360buyimg.com/search/css/"
            "search.css\">")
        .Line("<script>")
        .Line("var pageConfig = {compatible: true, skuIds: [" + skuList + "],")
        .Line("    product: {name: \"<em>热卖</em>\", href: \"//item.jd.com/0.html\"}};")
        // Client-side templates repeat the page's markup; a careless parser counts them.
        .Line(
            "var itemTpl = '<div class=\"p-name p-name-type-3\"><a target=\"_blank\" "
            "title=\"{title}\" href=\"{link}\"><em>{name}</em></a></div>';")
        .Line("</script>")
        .Line("</head>");
}

// Writes the fixed shortcut and search bars that precede each page's content; they hold no product
// markup.
void WriteTopBars(PageWriter& page) {
    page.Line("<div id=\"shortcut-2014\"><div class=\"w\"><ul class=\"fl\">")
        .Line("<li class=\"dorpdown\"><a href=\"//www.jd.com/\">京东首页</a></li>")
        .Line("</ul></div></div>")
        .Line(
            "<div id=\"search-2014\"><input type=\"text\" id=\"key\" class=\"text\" "
            "autocomplete=\"off\"><button class=\"button\">搜索</button></div>");
}

// One product in the list format the marketplace uses on both page kinds.
void WriteProduct(PageWriter& page, const PageStyle& style, const FakeProduct& product) {
    // The link and the escaped title are computed once and reused by the image anchor, the name
    // anchor and the comment link, so each product's address appears several times on the page.
    const std::string link = ProductLink(product);
    const std::string attribute = TitleAttribute(product.titleHtml);
    page.Line("<li data-sku=\"" + product.sku + "\" class=\"gl-item\">")
        .Line("<div class=\"gl-i-wrap\">")
        .Line("<div class=\"p-img\">")
        .Line("<a target=\"_blank\" title=\"" + attribute + "\" href=\"" + link +
              "\" onclick=\"searchlog(1,'" + product.sku + "',0,2,'','flagsClk=1')\">")
        .Line("<img width=\"220\" height=\"220\" data-img=\"1\" src=\"//img10.360buyimg.com/n7/" +
              product.sku + ".jpg\" />")
        .Line("</a>")
        .Line("</div>")
        .Line("<div class=\"p-price\">")
        .Line("<strong class=\"J_" + product.sku + "\" data-price=\"" + product.price +
              "\"><em>￥</em><i>" + product.price + "</i></strong>")
        .Line("</div>");
    // With capitals the name block is written in upper-case tags and attributes without an
    // onclick, so only a case-insensitive match finds it. Otherwise the lower-case anchor carries
    // an onclick between its href and the tag's closing '>'. Either way the title HTML goes inside
    // the anchor unchanged.
    if (style.capitals) {
        page.Line("<DIV CLASS=\"P-NAME\">")
            .Line("<A TARGET=\"_blank\" TITLE=\"" + attribute + "\" HREF=\"" + link + "\">" +
                  product.titleHtml + "</A>")
            .Line("</DIV>");
    } else {
        page.Line("<div class=\"p-name\">")
            .Line("<a target=\"_blank\" title=\"" + attribute + "\" href=\"" + link +
                  "\" onclick=\"searchlog(1,'" + product.sku + "',0,1,'','flagsClk=1')\">" +
                  product.titleHtml + "</a>")
            .Line("</div>");
    }
    // The comment anchor reuses the link with a #comment suffix, one more mention of the link
    // outside the name block.
    page.Line("<div class=\"p-commit\"><strong><a id=\"J_comment_" + product.sku +
              "\" target=\"_blank\" href=\"" + link + "#comment\">2万+</a>条评价</strong></div>")
        .Line(
            "<div class=\"p-shop\"><span class=\"J_im_icon\"><a target=\"_blank\" "
            "class=\"curr-shop\" href=\"//mall.jd.com/index-1000004123.html\" title=\""
            "官方旗舰店\">官方旗舰店</a></span></div>")
        .Line("</div>")
        .Line("</li>");
}

// Writes the pager that follows each product list; the category tests cut the list section at its
// previous-page text, so the pager sits after the products and before the side boxes.
void WritePager(PageWriter& page) {
    page.Line("<div id=\"J_bottomPage\" class=\"page clearfix\"><span class=\"p-num\">")
        .Line("<a class=\"pn-prev disabled\"><i>&lt;</i><em>上一页</em></a>")
        .Line("<a href=\"javascript:;\" class=\"curr\">1</a><a href=\"javascript:;\">2</a>")
        .Line(
            "<a class=\"pn-next\" href=\"javascript:;\"><em>下一页</em>"
            "<i>&gt;</i></a>")
        .Line("</span></div>");
}

// Closes every page kind: footer links, the loader script, then </body></html>.
void WriteFooter(PageWriter& page) {
    page.Line("<div id=\"footer-2017\"><div class=\"copyright_links\">")
        .Line("<a href=\"//about.jd.com\" target=\"_blank\">关于我们</a>|")
        .Line("<a href=\"//help.jd.com\" target=\"_blank\">帮助中心</a>")
        .Line("</div><div class=\"copyright_info\">Copyright&copy;2004-2024 JD.com</div></div>")
        .Line("<script>seajs.use('search/js/main', function (m) { m.init(); });</script>")
        .Line("</body>")
        .Line("</html>");
}

}  // namespace

// An empty link stands for the default item address built from the SKU; any non-empty link is used
// as given, query and fragment included.
std::string ProductLink(const FakeProduct& product) {
    return product.link.empty() ? "//item.jd.com/" + product.sku + ".html" : product.link;
}

// Lays out a search page in this order: head, bars, the goods list with one WriteProduct per
// product in order, the pager, a promoted box whose name block has a different class, and the
// footer. An empty product list still gives the whole page, with an empty list.
std::string SearchResultPage(const std::vector<FakeProduct>& products, PageStyle style) {
    PageWriter page(style);
    WriteHead(page, style, "商品搜索 - 京东", products);
    page.Line("<body>");
    WriteTopBars(page);
    page.Line("<div id=\"J_searchWrap\" class=\"w\">")
        .Line("<div id=\"J_selector\" class=\"selector\"><div class=\"sl-v-logos\">")
        .Line("<a href=\"/Search?keyword=x&ev=exbrand_1\" title=\"华为\">华为</a>")
        .Line("</div></div>")
        .Line("<div id=\"J_goodsList\" class=\"goods-list-v2 gl-type-1 J-goods-list\">")
        .Line("<ul class=\"gl-warp clearfix\" data-tpl=\"1\">");
    for (const FakeProduct& product : products) {
        WriteProduct(page, style, product);
    }
    page.Line("</ul>").Line("</div>");
    WritePager(page);
    // The promoted box repeats product markup with a name block of another class.
    page.Line("</div>")
        .Line(
            "<div id=\"J_promGoodsWrap\" class=\"m-aside\"><div class=\"mt\"><h3>"
            "商品精选</h3></div>")
        .Line("<ul class=\"mc\"><li class=\"item\">")
        .Line(
            "<div class=\"p-img\"><a target=\"_blank\" href=\"//item.jd.com/900000000001.html\">"
            "<img src=\"//img10.360buyimg.com/n7/900000000001.jpg\" /></a></div>")
        .Line("<div class=\"p-name p-name-type-2\">")
        .Line(
            "<a target=\"_blank\" title=\"精选\" href=\"//item.jd.com/900000000001.html\">"
            "<em>精选推荐</em></a>")
        .Line("</div>")
        .Line("<div class=\"p-price\"><strong><em>￥</em><i>59.00</i></strong></div>")
        .Line("</li></ul></div>");
    WriteFooter(page);
    return page.Take();
}

// The first two entries go into the promoted list before the main list and the third into the
// history box after it. The first title has markup, so tag dropping in the title attribute is
// exercised.
std::vector<FakeProduct> CategorySideProducts() {
    return {
        {"900000000101", "<em>推广</em>热卖推荐款 A", "", "39.00"},
        {"900000000102", "热卖推荐款 B", "", "49.00"},
        {"900000000201", "最近浏览 C", "", "29.00"},
    };
}

// Every product, side ones included, is written by WriteProduct in the same style. A pattern run
// over the whole page therefore finds side 0, side 1, the products, then side 2. Only a cut from
// the main list's opening to the pager yields the products alone.
std::string CategoryListPage(const std::vector<FakeProduct>& products, PageStyle style) {
    const std::vector<FakeProduct> side = CategorySideProducts();
    PageWriter page(style);
    WriteHead(page, style, "手机壳、保护套 - 京东", products);
    page.Line("<body>");
    WriteTopBars(page);
    page.Line(
            "<div class=\"crumbs-bar\"><a href=\"//list.jd.com/list.html?cat=9987\">"
            "手机</a> &gt; 手机壳</div>")
        .Line("<div id=\"J_main\" class=\"g-main2\">")
        // Promoted products come first, in a list whose class merely starts like the section's.
        .Line(
            "<div id=\"J_recommend\" class=\"m-aside\"><div class=\"mt\"><h3>"
            "推广商品</h3></div>")
        .Line("<ul class=\"list-h clearfix\">");
    WriteProduct(page, style, side[0]);
    WriteProduct(page, style, side[1]);
    page.Line("</ul></div>")
        .Line("<div id=\"plist\" class=\"m-list\">")
        .Line("<ul class=\"list-h\">");
    for (const FakeProduct& product : products) {
        WriteProduct(page, style, product);
    }
    page.Line("</ul>").Line("</div>");
    WritePager(page);
    page.Line("</div>")
        .Line(
            "<div id=\"J_history\" class=\"m-aside\"><div class=\"mt\"><h3>"
            "最近浏览</h3></div>")
        .Line("<ul class=\"mc\">");
    WriteProduct(page, style, side[2]);
    page.Line("</ul></div>");
    WriteFooter(page);
    return page.Take();
}

// Each entry's amount goes in unquoted and its keyword in quotes without escaping, and a closing
// version object is always appended. One entry with amount 5 and keyword ab gives
// [{"amount":5,"keyword":"ab","qre":"","cid":"9987"},{"version":"V1","key":""}], and no entries
// give just the version object. upperCaseNames changes only the casing of the amount and keyword
// names.
std::string SuggestionReply(const std::vector<Suggestion>& entries, bool upperCaseNames) {
    const std::string amount = upperCaseNames ? "\"AMOUNT\":" : "\"amount\":";
    const std::string keyword = upperCaseNames ? "\"KEYWORD\":\"" : "\"keyword\":\"";
    std::string reply = "[";
    for (const Suggestion& entry : entries) {
        reply += "{" + amount + entry.amount + "," + keyword + entry.keyword +
                 "\",\"qre\":\"\",\"cid\":\"9987\"},";
    }
    reply += "{\"version\":\"V1\",\"key\":\"\"}]";
    return reply;
}

// Puts '*' between words, keeping empty words as empty fields, and adds one more '*' when
// trailingStar is set. {"a","","b"} with it gives a**b*; no words give an empty string, or * with
// it.
std::string RelationalReply(const std::vector<std::string>& words, bool trailingStar) {
    std::string reply;
    for (std::size_t i = 0; i < words.size(); ++i) {
        reply += (i == 0 ? "" : "*") + words[i];
    }
    if (trailingStar) {
        reply += '*';
    }
    return reply;
}

}  // namespace velmora::testing
