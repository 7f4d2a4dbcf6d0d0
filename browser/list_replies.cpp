/*
 * Builds the two scripts that watch a result page's own list replies and reads back what they
 * report. The capture script wraps the page's fetch and XMLHttpRequest, copies the SKUs of each
 * list-service reply into a private array, and exposes a getter under a hidden window property.
 * ListedSkusScript calls that getter, and ParseListedSkus splits its comma-separated answer. Both
 * scripts embed the name from HandOverName, which is drawn once per process, so within a run they
 * always refer to the same property.
 */
#include "browser/list_replies.h"

#include <algorithm>
#include <random>

namespace velmora::browser {
namespace {

// Where the capture keeps its hand-over: a property of the page's window the
// page cannot enumerate, under a name drawn once a run, so no page can look
// for a fixed one.
const std::string& HandOverName() {
    // Drawn on first call and kept in a function-local static, so every later call and both
    // scripts get the same name for the rest of the process.
    static const std::string name = [] {
        std::random_device device;
        std::uniform_int_distribution<int> digit(0, 35);
        // The name is an underscore followed by 12 characters, each drawn from 36 symbols.
        std::string text = "_";
        for (int i = 0; i < 12; ++i) {
            const int d = digit(device);
            // Each draw maps 0–9 to '0'–'9' and 10–35 to 'a'–'z'; for example, d=3 gives '3' and
            // d=12 gives 'c'.
            text += static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        }
        return text;
    }();
    return name;
}

// An empty entry counts as not all digits, so the empty pieces from ",," or a leading comma are
// dropped.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The name is spliced into a quoted JavaScript string; it holds only '_', digits and lowercase
// letters, so it cannot close the quote. If the property already exists, the script returns at
// once, leaving the page's calls unwrapped a second time.
std::string ListReplyCaptureScript() {
    // Plain ES2017 for a 2022 engine. The page's call is answered exactly as
    // it would be: the reply is read from a clone, after the page has its own.
    return R"js((function () {
  'use strict';
  var NAME = ')js" +
           HandOverName() + R"js(';
  if (Object.prototype.hasOwnProperty.call(window, NAME)) return;
  var SERVICE = 'pc_search_searchWare';
  var replies = [];
  var arrived = 0;

  // A body the page posts as text or as a form; anything else (a stream, a
  // blob) is not read, so the page's call goes on untouched.
  function text(value) {
    if (typeof value === 'string') return value;
    if (typeof URLSearchParams === 'function' && value instanceof URLSearchParams) {
      return value.toString();
    }
    return '';
  }
  function isListCall(address, body) {
    return text(address).indexOf(SERVICE) >= 0 || text(body).indexOf(SERVICE) >= 0;
  }
  // The page a call asked for: "page" in its JSON body, in the address or the posted form.
  function pageOf(address, body) {
    var all = text(address) + '&' + text(body);
    try { all = decodeURIComponent(all.replace(/\+/g, ' ')); } catch (e) {}
    var m = /"page"\s*:\s*"?(\d+)/.exec(all) || /[?&]page=(\d+)/.exec(all);
    return m ? Number(m[1]) : null;
  }
  function skuOf(ware) {
    if (!ware || typeof ware !== 'object') return '';
    var v = ware.skuId != null ? ware.skuId : ware.wareId != null ? ware.wareId : ware.sku;
    return v == null ? '' : String(v);
  }
  function keep(page, reply) {
    if (typeof reply === 'string') {
      try { reply = JSON.parse(reply); } catch (e) { return; }
    }
    var list = reply && reply.data && reply.data.wareList;
    // A risk decision or an error lists nothing: no reply to compare with.
    if (!Array.isArray(list)) return;
    var entry = {page: page, order: arrived++, skus: list.map(skuOf)};
    // A call made again for the same page answers for it in place of the first.
    replies = replies.filter(function (r) { return page === null || r.page !== page; });
    replies.push(entry);
  }

  var pageFetch = window.fetch;
  if (typeof pageFetch === 'function') {
    window.fetch = function fetch(input, init) {
      var answer = pageFetch.apply(this, arguments);
      var address = typeof input === 'string' ? input : input && input.url;
      var body = init && init.body;
      if (isListCall(address, body)) {
        var page = pageOf(address, body);
        answer.then(function (response) {
          return response.clone().text();
        }).then(function (reply) {
          keep(page, reply);
        }, function () {});
      }
      return answer;
    };
  }

  var xhr = window.XMLHttpRequest && window.XMLHttpRequest.prototype;
  if (xhr) {
    var pageOpen = xhr.open;
    var pageSend = xhr.send;
    xhr.open = function open(method, address) {
      this[NAME] = text(String(address));
      return pageOpen.apply(this, arguments);
    };
    xhr.send = function send(body) {
      var address = this[NAME];
      if (isListCall(address, body)) {
        var page = pageOf(address, body);
        var call = this;
        call.addEventListener('load', function () {
          var type = call.responseType;
          keep(page, type === 'json' ? call.response : type === '' || type === 'text' ?
                                       call.responseText : null);
        });
      }
      return pageSend.apply(this, arguments);
    };
  }

  Object.defineProperty(window, NAME, {
    enumerable: false,
    value: function () {
      if (replies.length === 0) return null;
      return replies.slice().sort(function (a, b) {
        if (a.page !== null && b.page !== null && a.page !== b.page) return a.page - b.page;
        return a.order - b.order;
      }).map(function (r) { return r.skus.join(','); }).filter(function (s) {
        return s !== '';
      }).join(',');
    }
  });
})();)js";
}

// Answers null when no function is stored under the name. The loader reads any non-string answer
// as no list seen at all, which is different from an empty list.
std::string ListedSkusScript() {
    return "(function () { var f = window['" + HandOverName() +
           "']; return typeof f === 'function' ? f() : null; })()";
}

// Walks the answer one comma at a time and keeps only the all-digit pieces; for example,
// "12,ab,,34" yields "12" and "34".
std::vector<std::string> ParseListedSkus(std::string_view answer) {
    std::vector<std::string> skus;
    while (!answer.empty()) {
        const std::size_t comma = answer.find(',');
        const std::string_view entry = answer.substr(0, comma);
        if (AllDigits(entry)) {
            skus.emplace_back(entry);
        }
        // The last piece has no comma after it. A trailing comma, as in "12,", instead leaves an
        // empty remainder, which ends the loop at its condition.
        if (comma == std::string_view::npos) {
            break;
        }
        answer.remove_prefix(comma + 1);
    }
    return skus;
}

}  // namespace velmora::browser
