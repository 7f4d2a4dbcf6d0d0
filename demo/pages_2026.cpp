/*
 * Builds the 2026 pages and service bodies. A result page is a head whose style sheet is keyed to
 * per-page random class names, an empty root, a JSON configuration, and a fixed script that fills
 * the configuration's layout and card templates from the search service's replies. FilledCard
 * fills the same card templates on the C++ side. WareJson writes the one ware shape used by both
 * the configuration's recommendations and SearchWareJson, and PlainTitle reduces titles to text
 * before they become wares. The remaining functions write the busy notice, the risk page, and the
 * related-word and suggestion lists.
 */
#include "demo/pages_2026.h"

#include <array>
#include <utility>

#include "demo/request_parts.h"
#include "web/escape.h"

namespace velmora::demo {
namespace {

// A JSON value written into an inline script: no "<" may stay, or a "</script>"
// in a keyword would end the script early; the markup templates it carries stay
// out of reach of anything that reads the page's tags, too.
std::string ForScript(std::string_view json) {
    std::string safe;
    for (const char c : json) {
        // The escape reads back as '<' in both JSON and JavaScript, so the value the script sees
        // is unchanged.
        if (c == '<') {
            safe += "\\u003c";
        } else {
            safe += c;
        }
    }
    return safe;
}

std::string Suffix(std::mt19937_64& random) {
    constexpr std::string_view kDigits =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uint64_t bits = random();
    std::string suffix;
    for (int i = 0; i < 5; ++i, bits /= kDigits.size()) {
        suffix += kDigits[bits % kDigits.size()];
    }
    return suffix;
}

std::string Head(std::string_view keyword, const PageClasses& classes) {
    // The name link shows its title through the style sheet only, so the page's
    // text never holds it.
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           HtmlEscaped(keyword) + " - 商品搜索 - 京东</title>\n<style>\n" +
           "body{margin:0;font:12px/1.5 sans-serif}\n." + classes.header +
           "{padding:8px 16px;background:#f5f5f5}\n." + classes.list +
           "{display:grid;grid-template-columns:repeat(5,1fr);gap:10px;padding:10px 16px}\n." +
           classes.card +
           "{position:relative;height:330px;border:1px solid #eee;overflow:hidden}\n." +
           classes.image + " img{display:block;width:100%;height:220px;background:#fafafa}\n." +
           classes.price + "{color:#e4393c;font-size:16px;padding:0 6px}\n." + classes.name +
           "{display:block;padding:0 6px;color:#333;text-decoration:none;height:40px;"
           "overflow:hidden}\n." +
           classes.name + "::after{content:attr(title)}\n." + classes.adLabel +
           "{position:absolute;right:4px;bottom:4px;color:#999;font-size:11px}\n." + classes.shop +
           "{padding:0 6px;color:#999}\n." + classes.recommend +
           "{padding:10px 16px;border-top:2px solid #e4393c}\n." + classes.recommendList +
           "{display:grid;grid-template-columns:repeat(4,1fr);gap:10px}\n." + classes.noResult +
           ",." + classes.busy + "{padding:60px 16px;text-align:center;font-size:16px}\n" +
           "</style>\n</head>\n<body>\n<noscript>请启用JavaScript后再访问</noscript>\n";
}

// The script that builds the page. Plain ES2017 for the browsers of 2022 that
// Velmora's engine is built on; it writes no markup of its own, only fills the
// templates of the configuration. Its phrases are escapes, so the page as served
// reads as a page built by script and not as the notices it may show.
constexpr std::string_view kPageScript = R"js((function () {
  'use strict';
  var cfg = window.searchMainConfig;
  var root = document.getElementById('root');
  root.innerHTML = cfg.layout;
  var list = root.querySelector('.' + cfg.classes.list);
  var recommend = root.querySelector('.' + cfg.classes.recommendList);
  var loading = root.querySelector('.' + cfg.classes.loading);
  var pager = root.querySelector('.' + cfg.classes.pager);
  var NOTHING_FOUND = '\u62b1\u6b49\uff0c\u6ca1\u6709\u627e\u5230\u76f8\u5173\u7684\u5546\u54c1';
  var LOADING = '\u6b63\u5728\u52a0\u8f7d\u4e2d';
  var LOAD_FAILED = '\u52a0\u8f7d\u5931\u8d25\uff0c\u8bf7\u5237\u65b0\u9875\u9762\u91cd\u8bd5';
  var callsIn = 0;
  var busy = false;

  function escapeHtml(text) {
    return String(text).replace(/[&<>"]/g, function (c) {
      return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'}[c];
    });
  }

  function fill(template, values) {
    return template.replace(/\{(\w+)\}/g, function (whole, name) {
      return Object.prototype.hasOwnProperty.call(values, name) ? escapeHtml(values[name]) : whole;
    });
  }

  function card(ware, point) {
    return fill(ware.isAd === 1 ? cfg.cards.ad : cfg.cards.plain, {
      sku: ware.skuId, point: point, title: ware.wareName, image: ware.imageurl,
      price: ware.jdPrice
    });
  }

  // The service wants a signature; it is opaque to it.
  function sign(body, t) {
    var text = cfg.seed + body + t;
    var h = 0x811c9dc5;
    for (var i = 0; i !== text.length; i++) {
      h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
    }
    return [t, cfg.seed, 'f06cc', ('00000000' + h.toString(16)).slice(-8), '5.1'].join(';');
  }

  function address(call) {
    var body = JSON.stringify({keyword: cfg.keyword, page: call.page, s: call.s, psort: cfg.psort});
    var t = String(Date.now());
    return cfg.api + '?functionId=pc_search_searchWare&appid=search-pc-java&client=pc' +
      '&clientVersion=1.0.0&t=' + t + '&body=' + encodeURIComponent(body) +
      '&h5st=' + encodeURIComponent(sign(body, t));
  }

  function say(text) {
    loading.textContent = text;
    loading.style.display = text ? '' : 'none';
  }

  function finish() {
    window.removeEventListener('scroll', onScroll);
    pager.style.display = '';
  }

  function showNothing() {
    list.insertAdjacentHTML('afterend', fill(cfg.nothing, {message: NOTHING_FOUND}));
    finish();
  }

  function load(index) {
    busy = true;
    say(LOADING);
    var call = cfg.calls[index];
    return fetch(address(call), {credentials: 'include'}).then(function (response) {
      if (response.status === 403) {
        window.location.href = cfg.signIn;
      }
      if (!response.ok) {
        throw new Error('HTTP ' + response.status);
      }
      return response.json();
    }).then(function (reply) {
      var wares = (reply.code === 0 && reply.data && reply.data.wareList) || [];
      list.insertAdjacentHTML('beforeend', wares.map(function (ware, i) {
        return card(ware, call.page + '_' + (i + 1));
      }).join(''));
      callsIn = index + 1;
      busy = false;
      say('');
      if (index === 0 && wares.length === 0) {
        showNothing();
        return;
      }
      if (index === 0) {
        recommend.insertAdjacentHTML('beforeend', cfg.recommend.map(function (ware, i) {
          return card(ware, 'rec_' + (i + 1));
        }).join(''));
      }
      if (wares.length === 0 || callsIn === cfg.calls.length) {
        finish();
        return;
      }
      onScroll();
    }).catch(function () {
      busy = false;
      say(LOAD_FAILED);
    });
  }

  function onScroll() {
    if (busy || callsIn !== 1) {
      return;
    }
    if (list.getBoundingClientRect().bottom - window.innerHeight <= cfg.nearListEnd) {
      load(1);
    }
  }

  if (navigator.webdriver === true) {
    showNothing();
    return;
  }
  window.addEventListener('scroll', onScroll);
  load(0);
})();)js";

std::string WareJson(const Ware& ware) {
    // Field names are the ones the page script reads; isAd is 1 or 0 because the script compares
    // it with === 1.
    return "{\"skuId\":" + web::JsonString(ware.skuId) +
           ",\"wareName\":" + web::JsonString(ware.wareName) +
           ",\"imageurl\":" + web::JsonString(ware.imageurl) +
           ",\"jdPrice\":" + web::JsonString(ware.jdPrice) +
           ",\"isAd\":" + (ware.isAd ? "1" : "0") + "}";
}

}  // namespace

PageClasses RandomClasses(std::mt19937_64& random) {
    // Each class is a fixed stem plus a random suffix, drawn in this order from the shared
    // generator, so names change per page but keep their stems.
    const auto name = [&](std::string_view stem) { return std::string(stem) + Suffix(random); };
    PageClasses classes;
    classes.header = name("plugin_searchHeader_");
    classes.list = name("plugin_goodsContainer_");
    classes.card = name("plugin_goodsCardWrapper_");
    classes.ad = name("goodsCard_ad_");
    classes.adLabel = name("goodsCard_adTag_");
    classes.image = name("goodsCard_img_");
    classes.price = name("goodsCard_price_");
    classes.name = name("goodsCard_name_");
    classes.shop = name("goodsCard_shop_");
    classes.loading = name("plugin_loadMore_");
    classes.pager = name("plugin_pagination_");
    classes.recommend = name("plugin_recommendBox_");
    classes.recommendList = name("plugin_recommendGoods_");
    classes.noResult = name("plugin_noResult_");
    classes.busy = name("plugin_searchBusy_");
    return classes;
}

// Reduces title markup to text: a promo-words element is dropped with its content and leaves a
// space, other tags are dropped, five named entities are decoded, and tabs and line breaks become
// spaces. E.g. "A <i class=\"promo-words\">sale</i>&amp; B\n" gives "A & B".
std::string PlainTitle(std::string_view titleHtml) {
    constexpr std::string_view kPromoOpen = "<i class=\"promo-words\"";
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kEntities = {
        {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}}};
    std::string text;
    std::size_t at = 0;
    while (at < titleHtml.size()) {
        const std::string_view rest = titleHtml.substr(at);
        if (rest.starts_with(kPromoOpen)) {
            const std::size_t end = titleHtml.find("</i>", at);
            // An unclosed promo element or tag swallows the rest of the title.
            at = end == std::string_view::npos ? titleHtml.size() : end + 4;
            text += ' ';
            continue;
        }
        if (rest.front() == '<') {
            const std::size_t end = titleHtml.find('>', at);
            at = end == std::string_view::npos ? titleHtml.size() : end + 1;
            continue;
        }
        bool entity = false;
        for (const auto& [written, meant] : kEntities) {
            if (rest.starts_with(written)) {
                text += meant;
                at += written.size();
                entity = true;
                break;
            }
        }
        // Entities outside the five, such as &#160;, are copied as written.
        if (!entity) {
            const char c = titleHtml[at++];
            text += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
        }
    }
    std::string line;
    for (const char c : text) {
        // A space is kept only right after a non-space, which drops leading spaces and collapses
        // runs; the loop below removes the one trailing space that can remain.
        if (c != ' ' || (!line.empty() && line.back() != ' ')) {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

Ware WareOf(const testing::FakeProduct& product, bool ad) {
    // The image path is made from the SKU, not read from the product.
    return {product.sku, PlainTitle(product.titleHtml), "jfs/t1/" + product.sku + ".jpg",
            product.price, ad};
}

std::string CardTemplate(const PageClasses& classes, bool ad) {
    // Placeholders {sku}, {point}, {title}, {image} and {price} are left for FilledCard or the
    // script's fill; an ad card adds the ad class and a label.
    std::string card =
        "<div class=\"" + classes.card + (ad ? " " + classes.ad : "") +
        "\" data-sku=\"{sku}\" data-point-id=\"{point}\">"
        "<a class=\"" +
        classes.image +
        "\" href=\"//item.jd.com/{sku}.html\" target=\"_blank\">"
        "<img src=\"//img10.360buyimg.com/n7/{image}\" alt=\"{title}\" "
        "width=\"220\" height=\"220\"></a>"
        "<div class=\"" +
        classes.price + "\"><span>¥</span><span>{price}</span></div>" + "<a class=\"" +
        classes.name +
        "\" href=\"//item.jd.com/{sku}.html\" target=\"_blank\" title=\"{title}\"></a>"
        "<div class=\"" +
        classes.shop +
        "\"><a href=\"//mall.jd.com/index-1000004123.html\" target=\"_blank\" "
        "title=\"官方旗舰店\">官方旗舰店</a></div>";
    if (ad) {
        card += "<span class=\"" + classes.adLabel + "\">广告</span>";
    }
    return card + "</div>";
}

std::string FilledCard(std::string_view cardTemplate, const Ware& ware, std::string_view point) {
    // Scans once, left to right, replacing each known placeholder with its HTML-escaped value.
    // Unknown braces are copied, and inserted values are not rescanned, so a title holding "{sku}"
    // stays literal.
    const std::array<std::pair<std::string_view, std::string_view>, 5> values = {{
        {"sku", ware.skuId},
        {"point", point},
        {"title", ware.wareName},
        {"image", ware.imageurl},
        {"price", ware.jdPrice},
    }};
    std::string card;
    std::size_t at = 0;
    while (at < cardTemplate.size()) {
        bool filled = false;
        if (cardTemplate[at] == '{') {
            for (const auto& [name, value] : values) {
                const std::string placeholder = "{" + std::string(name) + "}";
                if (cardTemplate.substr(at).starts_with(placeholder)) {
                    card += HtmlEscaped(value);
                    at += placeholder.size();
                    filled = true;
                    break;
                }
            }
        }
        if (!filled) {
            card += cardTemplate[at++];
        }
    }
    return card;
}

std::string ShellLayout(const Shell2026& shell) {
    const PageClasses& c = shell.classes;
    // The list starts empty and the loading line and pager start hidden; the script fills the one
    // and shows the others. User, sign-out address, keyword and links are escaped into the markup.
    std::string layout =
        "<div class=\"" + c.header + "\"><a href=\"http://www.jd.com/\">京东首页</a> <span>" +
        HtmlEscaped(shell.user) + "</span> <a href=\"" + HtmlEscaped(shell.signOut) +
        "\">退出</a> " +
        "<form action=\"/Search\" method=\"get\"><input type=\"text\" "
        "name=\"keyword\" value=\"" +
        HtmlEscaped(shell.keyword) +
        "\"><input type=\"hidden\" name=\"enc\" value=\"utf-8\"><button "
        "type=\"submit\">搜索</button></form></div>"
        "<div class=\"" +
        c.list + "\"></div><div class=\"" + c.loading +
        "\" style=\"display:none\"></div><div class=\"" + c.pager + "\" style=\"display:none\">";
    if (!shell.previous.empty()) {
        layout += "<a href=\"" + HtmlEscaped(shell.previous) + "\">上一页</a> ";
    }
    // A page number below 1 is not shown.
    if (shell.userPage >= 1) {
        layout += "<span>" + std::to_string(shell.userPage) + "</span>";
    }
    if (!shell.next.empty()) {
        layout += " <a href=\"" + HtmlEscaped(shell.next) + "\">下一页</a>";
    }
    return layout + "</div><div class=\"" + c.recommend + "\"><h3>为你推荐</h3><div class=\"" +
           c.recommendList + "\"></div></div>";
}

std::string SearchShell2026(const Shell2026& shell) {
    std::string calls;
    // Calls are written as page and start-offset pairs, e.g. [{"page":3,"s":61},{"page":4,"s":91}]
    // when a service page holds 30 products.
    for (const ListCall& call : shell.calls) {
        calls += (calls.empty() ? "" : ",") + std::string("{\"page\":") +
                 std::to_string(call.page) + ",\"s\":" + std::to_string(call.s) + "}";
    }
    std::string recommended;
    for (const Ware& ware : shell.recommended) {
        recommended += (recommended.empty() ? "" : ",") + WareJson(ware);
    }
    const PageClasses& c = shell.classes;
    // The seed, sign-in address, service address, class names and templates all travel in this one
    // object, which the script reads as window.searchMainConfig.
    const std::string config =
        "{\"keyword\":" + web::JsonString(shell.keyword) + ",\"psort\":\"" +
        (shell.salesOrder ? "3" : "0") + "\",\"page\":" + std::to_string(shell.userPage) +
        ",\"calls\":[" + calls + "],\"api\":" + web::JsonString(shell.apiAddress) +
        ",\"appId\":\"f06cc\",\"commonAppId\":\"search-pc-java\",\"seed\":" +
        web::JsonString(shell.seed) + ",\"signIn\":" + web::JsonString(shell.signIn) +
        ",\"nearListEnd\":" + std::to_string(kNearListEnd) +
        ",\"classes\":{\"list\":" + web::JsonString(c.list) +
        ",\"recommendList\":" + web::JsonString(c.recommendList) +
        ",\"loading\":" + web::JsonString(c.loading) + ",\"pager\":" + web::JsonString(c.pager) +
        "},\"cards\":{\"plain\":" + web::JsonString(CardTemplate(c, false)) +
        ",\"ad\":" + web::JsonString(CardTemplate(c, true)) + "},\"nothing\":" +
        web::JsonString("<div class=\"" + c.noResult + "\"><span>{message}</span></div>") +
        ",\"layout\":" + web::JsonString(ShellLayout(shell)) + ",\"recommend\":[" + recommended +
        "]}";
    // The script loads the first call at once and the second when the list's bottom comes within
    // nearListEnd pixels of the window. It shows the no-result notice when navigator.webdriver is
    // true or the first call brings nothing, and a 403 sends the browser to signIn.
    return Head(shell.keyword, c) +
           "<div id=\"root\"></div>\n<script>window.searchMainConfig = " + ForScript(config) +
           ";</script>\n<script>\n" + std::string(kPageScript) + "\n</script>\n</body>\n</html>\n";
}

std::string BusyShell2026(std::string_view keyword, const PageClasses& classes) {
    // Uses the same head and classes as a result page but has no script, so the notice text is in
    // the served markup.
    return Head(keyword, classes) + "<div id=\"root\"><div class=\"" + classes.busy + "\"><p>" +
           std::string(kBusyNotice) + "</p></div></div>\n</body>\n</html>\n";
}

std::string SearchWareJson(const std::vector<Ware>& wares, int page) {
    // Puts each ware on its own line; an empty list gives "wareList":[]. Code 0 is the only code
    // the script takes products from.
    std::string list;
    for (const Ware& ware : wares) {
        list += (list.empty() ? "\n" : ",\n") + WareJson(ware);
    }
    return "{\"code\":0,\"data\":{\"page\":" + std::to_string(page) + ",\"wareList\":[" + list +
           "]}}\n";
}

std::string RiskDecisionJson() {
    // Code 605 with null data fails the script's code-0 test, so a first call shows the no-result
    // notice.
    return "{\"code\":605,\"message\":\"risk\",\"data\":null}\n";
}

std::string RelatedWordsJson(const std::vector<std::string>& words) {
    // Each word appears as both searchKey and keyword; the size()==1 test leaves out the comma
    // right after the opening bracket.
    std::string json = "[";
    for (const std::string& word : words) {
        json += (json.size() == 1 ? "" : ",") +
                std::string("{\"keywordType\":\"1\",\"searchKey\":") + web::JsonString(word) +
                ",\"keyword\":" + web::JsonString(word) + "}";
    }
    return json + "]\n";
}

std::string SuggestionsJson(const std::vector<testing::Suggestion>& suggestions, bool newJson) {
    // The newer shape renames keyword/qresult to key/qre and always ends with a version object,
    // e.g. [{"version":"v2026"}] for no suggestions. amount is written unquoted, so it must
    // already be valid JSON.
    std::string json = "[";
    for (const testing::Suggestion& entry : suggestions) {
        json += json.size() == 1 ? "" : ",";
        json += newJson ? "{\"key\":" + web::JsonString(entry.keyword) +
                              ",\"qre\":" + entry.amount + "}"
                        : "{\"keyword\":" + web::JsonString(entry.keyword) +
                              ",\"qresult\":" + entry.amount + "}";
    }
    if (newJson) {
        json += std::string(json.size() == 1 ? "" : ",") + "{\"version\":\"v2026\"}";
    }
    return json + "]\n";
}

std::string RiskPage(std::string_view passAddress) {
    // The slider is markup only; the way on is the link to passAddress, escaped into the href.
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>京东验证</title>\n</head>\n<body>\n"
           "<div class=\"verify-wrap\"><h2>验证一下，购物无忧</h2>\n"
           "<div id=\"captcha_modal\" class=\"captcha\"><div class=\"bg-img\"></div>\n"
           "<p class=\"tip\">向右滑动完成拼图</p><div class=\"slider\"></div></div>\n"
           "<p><a id=\"J_verifyPass\" href=\"" +
           HtmlEscaped(passAddress) +
           "\">完成验证</a></p>\n"
           "<p class=\"demo-note\">演示市场：点“完成验证”即算通过，本次登录期间不再询问。</p>\n"
           "</div>\n</body>\n</html>\n";
}

}  // namespace velmora::demo
