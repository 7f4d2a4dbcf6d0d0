/*
 * Builds the HTML and JSON that the today mode serves: the sign-in form, a result page shell with
 * no products, the JSON halves that fill it, and the verification page. SearchShellPage writes the
 * keyword, user page number and half addresses into window.__INITIAL_STATE__. The embedded fill
 * script fetches halves[0] at once and halves[1] when the shopper scrolls near the bottom. It then
 * appends each entry's html, produced here by ResultItemMarkup or HotItemMarkup through HalfJson.
 * Text bound for markup goes through HtmlEscaped, text bound for JSON through web::JsonString, and
 * the state object also through ForScript.
 */
#include "demo/today_pages.h"

#include "demo/request_parts.h"
#include "web/escape.h"

namespace velmora::demo {
namespace {

using testing::FakeProduct;

// Only sets the "s" offset that HalfJson reports: page 3 gives s = (3 - 1) * 30 + 1 = 61.
constexpr int kProductsPerHalf = 30;

// A JSON value written into an inline script: no "<" may stay, or a "</script>"
// in a keyword would end the script early.
std::string ForScript(std::string_view json) {
    std::string safe;
    for (const char c : json) {
        if (c == '<') {
            safe += "\\u003c";
        } else {
            safe += c;
        }
    }
    return safe;
}

// The slogan a title carried inline (<i class="promo-words">…</i>), which the later
// markup writes after the title instead; empty when there is none.
std::string PromoWords(std::string_view titleHtml) {
    // Looks for the opening tag, then the '>' that closes it, then the "</i>" after that, and
    // returns what lies between. For example, a title ending in <i class="promo-words">sale</i>
    // gives "sale".
    const std::size_t open = titleHtml.find("<i class=\"promo-words\"");
    if (open == std::string_view::npos) {
        return {};
    }
    const std::size_t start = titleHtml.find('>', open);
    // A missing '>' passes npos on as `end`, so the single check below covers both a missing '>'
    // and a missing "</i>", and yields an empty string.
    const std::size_t end = start == std::string_view::npos ? start : titleHtml.find("</i>", start);
    return end == std::string_view::npos
               ? std::string()
               : std::string(titleHtml.substr(start + 1, end - start - 1));
}

// The badges a product wears follow from its SKU, so they stay with it from one
// order and page to the next.
int SkuDigit(const FakeProduct& product) {
    // An empty SKU or a non-digit last character counts as 0, and 0 passes both the %3 and %2
    // tests below. A SKU ending in 6 also gets both badges, one ending in 4 only the logistics
    // badge, and one ending in 5 neither.
    const char last = product.sku.empty() ? '0' : product.sku.back();
    return last >= '0' && last <= '9' ? last - '0' : 0;
}

bool SelfRun(const FakeProduct& product) {
    return SkuDigit(product) % 3 == 0;
}

bool JdLogistics(const FakeProduct& product) {
    return SkuDigit(product) % 2 == 0;
}

// The smaller 100-pixel entry for the hot-sales box. It always links to the product page, and its
// 热卖 tag takes the place of the badges and ad flag that result items carry.
std::string HotItemMarkup(const FakeProduct& product) {
    const std::string link = testing::ProductLink(product);
    return "<li data-sku=\"" + product.sku + "\" class=\"gl-item\">\n" +
           "<div class=\"p-img\"><a target=\"_blank\" href=\"" + link +
           "\"><img width=\"100\" height=\"100\" src=\"//img10.360buyimg.com/n4/" + product.sku +
           ".jpg\" /></a></div>\n" + "<div class=\"p-name p-name-type-2\"><a target=\"_blank\" " +
           "title=\"\" href=\"" + link + "\"><em>" + testing::LaterMarkupTitle(product.titleHtml) +
           "</em></a></div>\n" + "<div class=\"p-price\"><strong><em>￥</em><i>" + product.price +
           "</i></strong> <span class=\"p-tag\">热卖</span></div>\n" + "</li>\n";
}

// `index` counts places within this list from 0 and reaches ResultItemMarkup as the searchlog
// position. An empty vector gives "[]". Hot entries ignore the index.
std::string ItemsJson(const std::vector<FakeProduct>& products, bool hot) {
    std::string json = "[";
    int index = 0;
    for (const FakeProduct& product : products) {
        // Only the first object opens without a comma, which keeps the array valid JSON.
        json += (index == 0 ? "\n{" : ",\n{");
        json += "\"sku\":" + web::JsonString(product.sku) +
                ",\"ad\":" + (product.ad ? "true" : "false") +
                ",\"price\":" + web::JsonString(product.price) + ",\"html\":" +
                web::JsonString(hot ? HotItemMarkup(product) : ResultItemMarkup(product, index)) +
                "}";
        ++index;
    }
    return json + "]";
}

// Fills the list and the hot-sales box from the JSON halves: the first when the
// page has loaded, the second once the shopper scrolls near the list's bottom,
// appended to the same list, as the marketplace's own pages do. Plain ES2017 for
// the browsers of 2022 that Velmora's engine is built on.
constexpr std::string_view kFillScript = R"js((function () {
  'use strict';
  var state = window.__INITIAL_STATE__;
  var list = document.querySelector('#J_goodsList ul.gl-warp');
  var hotList = document.querySelector('#J_promGoodsWrap_291 ul');
  var loadingBar = document.getElementById('J_scroll_loading');
  var pager = document.getElementById('J_bottomPage');
  // How close to the bottom of the list the shopper scrolls before the rest loads.
  var NEAR_BOTTOM = 600;
  var halvesIn = 0;
  var busy = false;

  function say(text) {
    loadingBar.textContent = text;
    loadingBar.style.display = text ? '' : 'none';
  }

  function append(target, entries) {
    if (target && entries && entries.length) {
      target.insertAdjacentHTML('beforeend', entries.map(function (entry) {
        return entry.html;
      }).join(''));
    }
  }

  function finish() {
    window.removeEventListener('scroll', onScroll);
    pager.style.display = '';
  }

  function loadHalf(index) {
    busy = true;
    say('正在加载中，请稍后~~');
    return fetch(state.halves[index], {
      credentials: 'same-origin',
      headers: {'Accept': 'application/json', 'X-Requested-With': 'XMLHttpRequest'}
    }).then(function (response) {
      return response.json().then(function (data) {
        if (data.signIn) {
          window.location.href = data.signIn;
        }
        if (!response.ok) {
          throw new Error('HTTP ' + response.status);
        }
        return data;
      });
    }).then(function (data) {
      append(list, data.items);
      append(hotList, data.hot);
      if (data.notice && list.children.length === 0) {
        document.getElementById('J_goodsList').insertAdjacentHTML('afterend', data.notice);
      }
      halvesIn = index + 1;
      busy = false;
      say('');
      if (data.items.length === 0 || halvesIn === state.halves.length) {
        finish();
      }
    }).catch(function () {
      busy = false;
      say('加载失败，请刷新页面重试');
    });
  }

  function onScroll() {
    if (busy || halvesIn !== 1) {
      return;
    }
    if (list.getBoundingClientRect().bottom - window.innerHeight < NEAR_BOTTOM) {
      loadHalf(1);
    }
  }

  window.addEventListener('scroll', onScroll);
  loadHalf(0);
})();)js";

}  // namespace

// The action, the return address and the user all end up in quoted attribute values, so each goes
// through HtmlEscaped. The password field is never filled back in.
std::string TodaySignInPage(std::string_view action, std::string_view returnAddress,
                            std::string_view user, bool refused) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>京东-欢迎登录</title>\n</head>\n<body>\n"
        "<div class=\"w\"><div id=\"logo\"><a href=\"http://www.jd.com/\">京东</a> "
        "<b>欢迎登录</b></div></div>\n"
        "<div class=\"login-wrap\"><div class=\"login-form\">\n"
        "<div class=\"login-tab login-tab-l\"><a href=\"javascript:void(0)\">扫码登录</a></div>\n"
        "<div class=\"login-tab login-tab-r\"><a href=\"javascript:void(0)\" "
        "class=\"checked\">账户登录</a></div>\n"
        "<p class=\"demo-note\">演示市场：任意非空的账户名和密码都可以登录。</p>\n";
    // The note only appears when the caller rejected an empty field, so a first visit shows the
    // form plain.
    if (refused) {
        page += "<div class=\"msg-error\">请输入账户名和密码</div>\n";
    }
    page += "<form id=\"formlogin\" method=\"post\" action=\"" + HtmlEscaped(action) + "\">\n" +
            "<input type=\"hidden\" name=\"ReturnUrl\" value=\"" + HtmlEscaped(returnAddress) +
            "\">\n" +
            "<label for=\"loginname\">账户名</label> <input id=\"loginname\" type=\"text\" "
            "name=\"loginname\" value=\"" +
            HtmlEscaped(user) +
            "\" placeholder=\"邮箱/用户名/登录手机\" autocomplete=\"username\" required>\n"
            "<label for=\"nloginpwd\">密码</label> <input type=\"password\" id=\"nloginpwd\" "
            "name=\"nloginpwd\" placeholder=\"密码\" autocomplete=\"current-password\" required>\n"
            "<button type=\"submit\" id=\"loginsubmit\">登&nbsp;&nbsp;录</button>\n"
            "</form>\n</div></div>\n</body>\n</html>\n";
    return page;
}

std::string SearchShellPage(const ShellSetup& setup) {
    // Joins the addresses into a JSON array body. Two halves "a" and "b" give "a","b", and none
    // gives an empty array, so the script's halves[0] is then undefined.
    std::string halves;
    for (const std::string& half : setup.halves) {
        halves += (halves.empty() ? "" : ",") + web::JsonString(half);
    }
    const std::string state = "{\"keyword\":" + web::JsonString(setup.keyword) +
                              ",\"userPage\":" + std::to_string(setup.userPage) + ",\"halves\":[" +
                              halves + "]}";
    // Escaped once, and used both in the title and in the search box's value attribute.
    const std::string keyword = HtmlEscaped(setup.keyword);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        keyword +
        " - 商品搜索 - 京东</title>\n<script>window.__INITIAL_STATE__ = " + ForScript(state) +
        ";</script>\n</head>\n<body>\n" + "<noscript>请启用JavaScript后再访问</noscript>\n" +
        "<div id=\"shortcut-2014\"><div class=\"w\"><a href=\"http://www.jd.com/\">京东首页</a> "
        "<span class=\"nickname\">" +
        HtmlEscaped(setup.user) + "</span> <a id=\"J_signOut\" href=\"" +
        HtmlEscaped(setup.signOut) + "\">退出</a></div></div>\n" +
        "<div id=\"search-2014\"><form action=\"/Search\" method=\"get\"><input type=\"text\" "
        "id=\"key\" name=\"keyword\" value=\"" +
        keyword +
        "\"><input type=\"hidden\" name=\"enc\" value=\"utf-8\"><button "
        "class=\"button\">搜索</button></form></div>\n"
        "<div id=\"J_searchWrap\" class=\"w\">\n" +
        "<div id=\"J_promGoodsWrap_291\" class=\"m-aside\"><div class=\"mt\"><h3>商品精选</h3>"
        "</div><ul class=\"mc\"></ul></div>\n"
        "<div id=\"J_goodsList\"><ul class=\"gl-warp clearfix\"></ul></div>\n"
        "<div id=\"J_scroll_loading\" class=\"notice-loading-more\"></div>\n" +
        "<div id=\"J_bottomPage\" class=\"page clearfix\" style=\"display:none\"><span "
        "class=\"p-num\">";
    // The pager stays hidden by its inline style until the script's finish() shows it. That
    // happens after the last half arrives or after a half with no items.
    if (!setup.previous.empty()) {
        page +=
            "<a class=\"pn-prev\" href=\"" + HtmlEscaped(setup.previous) + "\"><em>上一页</em></a>";
    }
    // A userPage below 1 comes from a page number of 0 or less, which holds nothing, so no current
    // number is shown for it.
    if (setup.userPage >= 1) {
        page +=
            "<a class=\"curr\" href=\"javascript:;\">" + std::to_string(setup.userPage) + "</a>";
    }
    if (!setup.next.empty()) {
        page += "<a class=\"pn-next\" href=\"" + HtmlEscaped(setup.next) + "\"><em>下一页</em></a>";
    }
    // The script goes last in the body because it runs at once and looks up #J_goodsList,
    // #J_promGoodsWrap_291, J_scroll_loading and J_bottomPage. Placed earlier, those lookups would
    // find nothing.
    page += "</span></div>\n</div>\n<script>\n" + std::string(kFillScript) +
            "\n</script>\n</body>\n</html>\n";
    return page;
}

std::string HalfJson(const HalfContent& half) {
    // Page 1 gives s = 1 and page 2 gives 31. Page 0 or a negative page gives an offset below 1,
    // matching the empty half such a page gets.
    const int first = (half.page - 1) * kProductsPerHalf + 1;
    // The notice goes into every empty half. The script inserts it only while the list on the page
    // is still empty, so an empty second half after a full first one shows nothing.
    const std::string notice =
        half.items.empty()
            ? "<div class=\"notice-search\"><div class=\"ns-wrap\"><div class=\"ns-icon\"></div>"
              "<div class=\"ns-content\"><span>抱歉，没有找到相关的商品</span></div></div></div>"
            : "";
    return "{\"keyword\":" + web::JsonString(half.keyword) +
           ",\"page\":" + std::to_string(half.page) + ",\"s\":" + std::to_string(first) +
           ",\"count\":" + std::to_string(half.items.size()) +
           ",\n\"items\":" + ItemsJson(half.items, false) +
           ",\n\"hot\":" + ItemsJson(half.hot, true) + ",\n\"notice\":" + web::JsonString(notice) +
           "}\n";
}

std::string SignInNeededJson(std::string_view signInAddress) {
    // The fill script follows `signIn` before it looks at the status, so this body redirects the
    // browser even though it comes with a 403.
    return "{\"error\":\"sign-in needed\",\"signIn\":" + web::JsonString(signInAddress) + "}\n";
}

// An ad product differs in four places: its link goes through AdLink, its searchlog flag is
// adwClk=1 instead of flagsClk=1, its ware-type is 0 instead of 10, and it carries the 广告 span
// near the end.
std::string ResultItemMarkup(const FakeProduct& product, int index) {
    const std::string link = product.ad ? testing::AdLink(product) : testing::ProductLink(product);
    const std::string flag = product.ad ? "adwClk=1" : "flagsClk=1";
    std::string badges;
    // The same two SKU tests decide both the badges in front of the title and the icons in p-icons
    // further down, so the two places always agree.
    if (SelfRun(product)) {
        badges += "<span class=\"p-tag\" style=\"background-color:#c81623\">自营</span>";
    }
    if (JdLogistics(product)) {
        badges +=
            "<img class=\"p-tag3\" alt=\"京东物流\" "
            "src=\"//img14.360buyimg.com/uba/jfs/t1/jd-logistics.png\">";
    }
    std::string item =
        "<li data-sku=\"" + product.sku + "\" data-spu=\"\" ware-type=\"" +
        (product.ad ? "0" : "10") + "\" class=\"gl-item\">\n<div class=\"gl-i-wrap\">\n" +
        "<div class=\"p-img\"><a target=\"_blank\" title=\"\" href=\"" + link + "\">" +
        "<img width=\"220\" height=\"220\" data-img=\"1\" data-sku=\"" + product.sku +
        "\" src=\"//img10.360buyimg.com/n7/" + product.sku + ".jpg\" /></a></div>\n" +
        "<div class=\"p-price\"><strong class=\"J_" + product.sku +
        "\" data-done=\"1\"><em>￥</em><i>" + product.price + "</i></strong></div>\n" +
        "<div class=\"p-name p-name-type-2\">\n<a target=\"_blank\" title=\"\" href=\"" + link +
        "\" onclick=\"searchlog(1,'" + product.sku + "','" + std::to_string(index) + "','1','','" +
        flag + "')\">\n<em>" + badges + testing::LaterMarkupTitle(product.titleHtml) + "</em>\n";
    // The slogan found inline in the title is written once more after it, with an id built from
    // the SKU.
    if (const std::string promo = PromoWords(product.titleHtml); !promo.empty()) {
        item += "<i class=\"promo-words\" id=\"J_AD_" + product.sku + "\">" + promo + "</i>\n";
    }
    item += "</a>\n</div>\n<div class=\"p-commit\"><strong><a id=\"J_comment_" + product.sku +
            "\" target=\"_blank\" href=\"" + testing::ProductLink(product) +
            "#comment\">2万+</a>条评价</strong></div>\n" +
            "<div class=\"p-shop\"><span class=\"J_im_icon\"><a target=\"_blank\" "
            "class=\"curr-shop hd-shopname\" href=\"//mall.jd.com/index-1000004123.html\" "
            "title=\"官方旗舰店\">官方旗舰店</a></span></div>\n<div class=\"p-icons\">";
    if (SelfRun(product)) {
        item += "<i class=\"goods-icons J-picon-tips\" data-tips=\"京东自营，品质保障\">自营</i>";
    }
    if (JdLogistics(product)) {
        item += "<i class=\"goods-icons4 J-picon-tips\" data-tips=\"京东物流\">京东物流</i>";
    }
    item += "</div>\n";
    if (product.ad) {
        item += "<span class=\"p-promo-flag\">广告</span>\n";
    }
    return item + "</div>\n</li>\n";
}

// The retry link leads back to the same result page. The market counts every load, also this
// page's, so a retry within the watched interval meets this page again.
std::string TodayVerificationPage(std::string_view retryAddress) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>京东验证</title>\n</head>\n<body>\n"
           "<div class=\"verify-wrap\"><h2>验证一下，购物无忧</h2>\n"
           "<div id=\"captcha_modal\" class=\"captcha\"><div class=\"bg-img\"></div>\n"
           "<p class=\"tip\">向右滑动完成拼图</p><div class=\"slider\"></div></div>\n"
           "<p class=\"demo-note\">演示市场：一秒之内第二次打开搜索结果页时出现本页。稍等一下，"
           "<a id=\"J_retry\" href=\"" +
           HtmlEscaped(retryAddress) + "\">再打开一次</a>即可。</p>\n</div>\n</body>\n</html>\n";
}

}  // namespace velmora::demo
