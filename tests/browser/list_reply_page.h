// A page built from the marketplace's list service the way today's search
// page is: two calls of thirty products each, one through fetch (the service
// in the address) and one posted as a form through XMLHttpRequest (the
// service in the body), the second page asked for first, drawn as cards
// once both replies are in. With "?swap" in its address the page draws two
// cards in another order than it was sent them.
#pragma once

#include <string>
#include <vector>

#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/replies.h"

namespace velmora::testing {

inline constexpr const char* kListReplyPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>list</title>
<style>div[data-sku] { height: 90px; }</style></head>
<body><div id="list"></div>
<script>
function ask(page) {
  return '?functionId=pc_search_searchWare&appid=search-pc-java&body=' +
         encodeURIComponent(JSON.stringify({keyword: 'k', page: page, s: (page - 1) * 30 + 1}));
}
// Posted as a form, the service named in the body and not in the address.
function viaXhr(address, page) {
  return new Promise(function (done) {
    var x = new XMLHttpRequest();
    x.open('POST', address);
    x.onload = function () { done(JSON.parse(x.responseText)); };
    x.send(new URLSearchParams({functionId: 'pc_search_searchWare', appid: 'search-pc-java',
                                body: JSON.stringify({keyword: 'k', page: page})}));
  });
}
Promise.all([
  fetch('/list-second' + ask(2)).then(function (r) { return r.json(); }),
  viaXhr('/list-first', 1)
]).then(function (replies) {
  var skus = replies[1].data.wareList.concat(replies[0].data.wareList).map(function (w) {
    return w.skuId;
  });
  if (location.search.indexOf('swap') >= 0) {
    var t = skus[3]; skus[3] = skus[4]; skus[4] = t;
  }
  document.getElementById('list').innerHTML = skus.map(function (s) {
    return '<div data-sku="' + s + '"><a title="product ' + s + '">product ' + s + '</a></div>';
  }).join('');
});
</script></body></html>)html";

// The SKUs of list page 1 (first = 1) or 2 (first = 31).
inline std::vector<std::string> ListReplySkus(int first, int count) {
    std::vector<std::string> skus;
    for (int i = 0; i < count; ++i) {
        skus.push_back(std::to_string(100000 + first + i));
    }
    return skus;
}

inline std::string ListReplyJson(int page) {
    std::string list;
    for (const std::string& sku : ListReplySkus((page - 1) * 30 + 1, 30)) {
        list += (list.empty() ? "" : ",") + std::string("{\"skuId\":\"") + sku + "\"}";
    }
    return "{\"code\":0,\"data\":{\"page\":" + std::to_string(page) + ",\"wareList\":[" + list +
           "]}}";
}

// Serves the page at /list-page and its two replies.
inline void ServeListReplyPage(FakeMarketplace& market) {
    market.Serve("/list-page", HtmlReply(kListReplyPage));
    market.Serve("/list-first", HtmlReply(ListReplyJson(1), "application/json"));
    market.Serve("/list-second", HtmlReply(ListReplyJson(2), "application/json"));
}

// Everything the page's replies named, in page order.
inline std::vector<std::string> ListReplyPageSkus() {
    return ListReplySkus(1, 60);
}

}  // namespace velmora::testing
