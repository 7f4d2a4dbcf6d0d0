/*
 * Builds HTML pages and reply bodies that imitate the marketplace's search, category, sign-in and
 * block pages, including markup that looks like product entries but sits outside the product list.
 * Each list page uses one PageWriter, which ends every line with LF or CRLF as PageStyle says, and
 * calls the small writers in page order: head, top bars, items, list end with pager, and footer.
 * Search and category items come from WriteProduct; the later markup page uses WriteLaterProduct,
 * whose titles pass through LaterMarkupTitle. The fixed pages and the suggestion replies are plain
 * strings.
 */
#include "marketplace_double/fake_pages.h"

#include <string_view>

namespace velmora::testing {
namespace {

// Collects a page line by line, so the line ends follow the style in one place.
class PageWriter {
  public:
    // eol_ views a string literal, so it stays valid for the writer's whole life.
    explicit PageWriter(const PageStyle& style) : eol_(style.crlf ? "\r\n" : "\n") {}

    // Returns the writer so calls can chain; every line, the last included, gets exactly one line
    // end.
    PageWriter& Line(std::string_view text) {
        page_ += text;
        page_ += eol_;
        return *this;
    }
    // Moves the page out, leaving the writer with a moved-from string.
    std::string Take() { return std::move(page_); }

  private:
    std::string_view eol_;
    std::string page_;
};

// The title as plain text for the anchors' title attribute: tags dropped and the
// characters that would end the attribute or open a tag written as entities.
std::string TitleAttribute(std::string_view titleHtml) {
    std::string text;
    bool inTag = false;
    // Everything from '<' to the next '>' is dropped, brackets included, and only '"' becomes an
    // entity, so '&' passes through as written. For example, <em>A</em> "B" gives A &quot;B&quot;.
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

// The SKU list becomes the body of a JavaScript array of quoted strings: SKUs 1 and 2 give
// "1","2", and no products give an empty array. The meta charset comes from the style.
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

// Shared by every list page; contains no product markup.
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
    // Each item carries the SKU in data-sku and in the price class, the price both in data-price
    // and as text, and the title both as a tag-free attribute and as raw HTML in the name anchor.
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
    // With capitals, the name block uses upper-case tag and attribute names and has no onclick;
    // otherwise it is written in lower case with an onclick.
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
    // The comment count and the shop block are the same fixed text for every product.
    page.Line("<div class=\"p-commit\"><strong><a id=\"J_comment_" + product.sku +
              "\" target=\"_blank\" href=\"" + link + "#comment\">2万+</a>条评价</strong></div>")
        .Line(
            "<div class=\"p-shop\"><span class=\"J_im_icon\"><a target=\"_blank\" "
            "class=\"curr-shop\" href=\"//mall.jd.com/index-1000004123.html\" title=\""
            "官方旗舰店\">官方旗舰店</a></span></div>")
        .Line("</div>")
        .Line("</li>");
}

// A fixed two-page pager whose links lead nowhere; it is the same whatever the number of products.
void WritePager(PageWriter& page) {
    page.Line("<div id=\"J_bottomPage\" class=\"page clearfix\"><span class=\"p-num\">")
        .Line("<a class=\"pn-prev disabled\"><i>&lt;</i><em>上一页</em></a>")
        .Line("<a href=\"javascript:;\" class=\"curr\">1</a><a href=\"javascript:;\">2</a>")
        .Line(
            "<a class=\"pn-next\" href=\"javascript:;\"><em>下一页</em>"
            "<i>&gt;</i></a>")
        .Line("</span></div>");
}

// Closes the product list; an empty one is followed by the marketplace's own
// "nothing found" notice. The pager follows either way.
void WriteListEnd(PageWriter& page, bool empty) {
    // Closes the ul and the list container that the calling page opened.
    page.Line("</ul>").Line("</div>");
    if (empty) {
        page.Line(
                "<div class=\"notice-search\"><div class=\"ns-wrap\"><div class=\"ns-icon\"></div>")
            .Line(
                "<div "
                "class=\"ns-content\"><span>抱歉，没有找到相关的商品</span></div></div></div>");
    }
    WritePager(page);
}

void WriteLaterProduct(PageWriter& page, const FakeProduct& product, int index) {
    // Ads link through AdLink with flag adwClk=1 and ware-type 0; other products link through
    // ProductLink with flagsClk=1 and ware-type 10. The image anchor's title is empty, so the name
    // appears only in the p-name block.
    const std::string link = product.ad ? AdLink(product) : ProductLink(product);
    const std::string flag = product.ad ? "adwClk=1" : "flagsClk=1";
    page.Line("<li data-sku=\"" + product.sku + "\" data-spu=\"\" ware-type=\"" +
              (product.ad ? "0" : "10") + "\" class=\"gl-item\">")
        .Line("<div class=\"gl-i-wrap\">")
        .Line("<div class=\"p-img\"><a target=\"_blank\" title=\"\" href=\"" + link + "\">")
        .Line("<img width=\"220\" height=\"220\" data-img=\"1\" data-sku=\"" + product.sku +
              "\" src=\"//img10.360buyimg.com/n7/" + product.sku + ".jpg\" /></a></div>")
        .Line("<div class=\"p-price\"><strong class=\"J_" + product.sku + "\"><em>￥</em><i>" +
              product.price + "</i></strong></div>");
    // Every third item wears a badge before its title.
    const std::string badge =
        index % 3 == 2 ? "<span class=\"p-tag\" style=\"background-color:#e23a3a\">自营</span>"
                       : "";
    // The anchor's attributes are split by line breaks inside the tag. The title sits in <em>
    // after any badge, and a promo <i> follows inside the same anchor. The badge goes to indices
    // 2, 5, 8 and so on, counted from 0.
    page.Line("<div class=\"p-name p-name-type-2\">")
        .Line("<a target=\"_blank\" title=\"\"\nhref=\"" + link + "\"\n onclick=\"searchlog(1, '" +
              product.sku + "','" + std::to_string(index) + "','1','','" + flag + "')\">")
        .Line("<em>" + badge + LaterMarkupTitle(product.titleHtml) + "</em>")
        .Line("<i class=\"promo-words\" id=\"J_AD_" + product.sku + "\">限时特惠 &gt;&gt;</i>")
        .Line("</a>")
        .Line("</div>")
        .Line("<div class=\"p-operate\"><a class=\"p-o-btn focus J_focus\" data-sku=\"" +
              product.sku + "\" href=\"javascript:;\"><i></i>关注</a></div>");
    // Only ads get the advertisement flag, placed after the follow button inside the item.
    if (product.ad) {
        page.Line("<span class=\"p-promo-flag\">广告</span>");
    }
    page.Line("</div>").Line("</li>");
}

// Closes the body and the html element opened by the page writers.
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

// An empty link means the default item address built from the SKU; any other link is used as
// given.
std::string ProductLink(const FakeProduct& product) {
    return product.link.empty() ? "//item.jd.com/" + product.sku + ".html" : product.link;
}

// Built from the SKU with fixed parameters; product.link plays no part.
std::string AdLink(const FakeProduct& product) {
    return "https://ccc-x.jd.com/dsp/nc?ext=" + product.sku + "&log=a1b2c3&v=404";
}

// Removes each promo-words <i> span up to the first </i> after it, and an unclosed one drops the
// rest of the title. <em> and </em> become the font tag pair, and every other byte is copied as
// is. For a<em>b</em><i class="promo-words">x</i>, the result is a<font
// class="skcolor_ljg">b</font>.
std::string LaterMarkupTitle(std::string_view titleHtml) {
    constexpr std::string_view kPromoOpen = "<i class=\"promo-words\"";
    constexpr std::string_view kPromoClose = "</i>";
    std::string title;
    std::size_t at = 0;
    while (at < titleHtml.size()) {
        if (titleHtml.substr(at).starts_with(kPromoOpen)) {
            const std::size_t end = titleHtml.find(kPromoClose, at);
            at = end == std::string_view::npos ? titleHtml.size() : end + kPromoClose.size();
        } else if (titleHtml.substr(at).starts_with("<em>")) {
            title += "<font class=\"skcolor_ljg\">";
            at += 4;
        } else if (titleHtml.substr(at).starts_with("</em>")) {
            title += "</font>";
            at += 5;
        } else {
            title += titleHtml[at++];
        }
    }
    return title;
}

// Writes the search page: head, top bars, a brand selector, the product list, the list end with
// pager, then a promoted box whose one fixed product sits outside J_goodsList, and the footer.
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
    WriteListEnd(page, products.empty());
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

// Two fixed side products with no link and no <em>; one title holds an &amp; entity.
std::vector<FakeProduct> LaterMarkupSideProducts() {
    return {
        {"900000000301", "热卖推荐 充电宝 10000毫安", "", "59.00"},
        {"900000000302", "热卖推荐 数据线 &amp; 充电头", "", "19.00"},
    };
}

// The hot-sales box lists LaterMarkupSideProducts before J_goodsList; each side name ends with an
// empty font element inside its anchor.
std::string LaterMarkupPage(const std::vector<FakeProduct>& products, PageStyle style) {
    PageWriter page(style);
    WriteHead(page, style, "商品搜索 - 京东", products);
    page.Line("<body>");
    WriteTopBars(page);
    // The hot-sales box comes first; its names are bare anchors without <em>, in name
    // blocks of a class the product pattern does not know.
    page.Line("<div class=\"w\"><div id=\"J_promHotsaleWrap_46\" class=\"hot-sales\">")
        .Line("<div class=\"hd\">热卖推荐</div><div class=\"bd mc\"><div class=\"mc list-h\">");
    for (const FakeProduct& side : LaterMarkupSideProducts()) {
        page.Line("<dl><dt><a href=\"" + ProductLink(side) +
                  "\" target=\"_blank\"><img src=\"//img14.360buyimg.com/n4/x.jpg\"/></a></dt>"
                  "<dd><div class=\"p-name p-name-type-2\"><a href=\"" +
                  ProductLink(side) + "\" target=\"_blank\">" + side.titleHtml +
                  "<font color=\"#ff6600\"></font></a></div></dd></dl>");
    }
    page.Line("</div></div></div></div>")
        .Line("<div id=\"J_searchWrap\" class=\"w\">")
        .Line("<div id=\"J_goodsList\" class=\"goods-list-v2 gl-type-1 J-goods-list\">")
        .Line("<ul class=\"gl-warp clearfix\" data-tpl=\"1\">");
    // Counts from 0 in list order; WriteLaterProduct uses it for searchlog and the badge.
    int index = 0;
    for (const FakeProduct& product : products) {
        WriteLaterProduct(page, product, index++);
    }
    WriteListEnd(page, products.empty());
    page.Line("</div>");
    WriteFooter(page);
    return page.Take();
}

// Fixed markup with a login form whose submit does nothing; it takes no PageStyle and always ends
// lines with LF.
std::string SignInPage() {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n"
           "<title>京东-欢迎登录</title>\n"
           "<link type=\"text/css\" rel=\"stylesheet\" "
           "href=\"//misc.360buyimg.com/user/passport/css/login.css\"/>\n"
           "<script src=\"/new/misc/js/login.js\"></script>\n</head>\n<body>\n"
           "<div class=\"login-form\">\n"
           "<div class=\"login-tab login-tab-l\"><a "
           "href=\"javascript:void(0)\">扫码登录</a></div>\n"
           "<div class=\"login-tab login-tab-r\"><a "
           "href=\"javascript:void(0)\">账户登录</a></div>\n"
           "<form id=\"formlogin\" method=\"post\" onsubmit=\"return false;\">\n"
           "<input id=\"loginname\" type=\"text\" name=\"loginname\" "
           "placeholder=\"邮箱/用户名/登录手机\"/>\n"
           "<input type=\"password\" id=\"nloginpwd\" name=\"nloginpwd\" placeholder=\"密码\"/>\n"
           "<a href=\"javascript:;\" id=\"loginsubmit\">登&nbsp;&nbsp;录</a>\n"
           "</form>\n</div>\n</body>\n</html>\n";
}

// A fixed page with a slider puzzle in place of any results; lines end with LF.
std::string VerificationPage() {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>京东验证</title>\n"
           "<script src=\"//static.360buyimg.com/risk/verify.js\"></script>\n</head>\n<body>\n"
           "<div class=\"verify-wrap\"><h2>验证一下，购物无忧</h2>\n"
           "<div id=\"captcha_modal\" class=\"captcha\"><div class=\"bg-img\"></div>\n"
           "<p class=\"tip\">向右滑动完成拼图</p><div class=\"slider\"></div></div>\n"
           "</div>\n</body>\n</html>\n";
}

// A short notice inside a script-app shell, with no product list or goods-list container.
std::string RateLimitPage() {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>京东搜索</title>\n"
           "<script src=\"//storage.360buyimg.com/search/static/js/main.3f9a1c.js\"></script>\n"
           "</head>\n<body>\n<div id=\"root\"><div class=\"_notice_1k2x9_3\">"
           "<p class=\"_text_1k2x9_8\">您的访问过于频繁，请稍后再试</p></div></div>\n"
           "</body>\n</html>\n";
}

// A page whose content would come from scripts: initial state in a script, a noscript notice and
// an empty root div, with no product markup at all.
std::string ScriptShellPage() {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>京东搜索</title>\n"
           "<script>window.__INITIAL_STATE__={\"keyword\":\"手机壳\",\"page\":1};</script>\n"
           "<script src=\"//storage.360buyimg.com/search/static/js/vendor.8d2e4b.js\"></script>\n"
           "<script src=\"//storage.360buyimg.com/search/static/js/main.3f9a1c.js\"></script>\n"
           "</head>\n<body>\n<noscript>请启用JavaScript后再访问</noscript>\n"
           "<div id=\"root\"></div>\n</body>\n</html>\n";
}

// The category page takes these by position: the first two go to the promoted list and the third
// to the recently viewed box. Only the first title holds an <em> tag.
std::vector<FakeProduct> CategorySideProducts() {
    return {
        {"900000000101", "<em>推广</em>热卖推荐款 A", "", "39.00"},
        {"900000000102", "热卖推荐款 B", "", "49.00"},
        {"900000000201", "最近浏览 C", "", "29.00"},
    };
}

// The promoted list comes before plist, and its ul class "list-h clearfix" starts like the product
// list's "list-h". The products fill plist, followed by the list end with pager and a history box
// holding one more product.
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
    WriteListEnd(page, products.empty());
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

// Builds a JSON array with one object per entry followed by a closing version object. amount is
// inserted unquoted and keyword in quotes, both as given. An entry with amount 3 and keyword x
// gives [{"amount":3,"keyword":"x",...},{"version":"V1","key":""}]. upperCaseNames changes only
// those two field names.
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

// Joins the words with '*': {a, b} gives a*b, or a*b* with trailingStar. No words give an empty
// string, or a lone * with trailingStar.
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
