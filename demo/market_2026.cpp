/*
 * Serves the 2026 mode. Answer picks out result pages, the pass link, the JSON service host and
 * suggestions by host and path, and hands every other request to the passport, which also owns
 * sessions. A result page is an HTML shell carrying its list calls, a fresh seed and fresh class
 * names. Its script then calls Api, which dispatches to SearchWare or to related words. SearchWare
 * relies on the session and on the seed inside the h5st signature, so a seed handed to an
 * automated browser later yields an empty list. The shared state is verified_ and random_ (both
 * under mutex_) and loads_, which the passport's sign-out callback clears per token.
 */
#include "demo/market_2026.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "demo/json_value.h"
#include "demo/market_router.h"
#include "demo/request_parts.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"

namespace velmora::demo {
namespace {

using testing::HttpReply;
using testing::ReceivedRequest;

// Takes the reply by value so it can wrap a freshly built reply and hand it back changed.
HttpReply WithStatus(HttpReply reply, int status) {
    reply.status = status;
    return reply;
}

// JSON bodies go through HtmlReply with the UTF-8 JSON content type; status defaults to 200, while
// the error bodies below pass 404 or 400.
HttpReply Json(std::string body, int status = 200) {
    return WithStatus(testing::HtmlReply(std::move(body), std::string(kUtf8Json)), status);
}

// An automated browser names itself in its user agent.
bool Automated(const ReceivedRequest& request) {
    // Case-insensitive search for "headless" anywhere in User-Agent; a missing header counts as
    // not automated.
    return Lower(testing::HeaderValue(request, "User-Agent").value_or("")).find("headless") !=
           std::string::npos;
}

// The members of the JSON object a service call carries as its body; nothing
// when the body is no object.
std::optional<JsonValue> CallBody(const Parameters& parameters) {
    // The last "body" parameter wins; a missing one becomes an empty string, and the type check
    // below rejects whatever that parses to unless it is an object.
    auto body = ParseJson(LastValue(parameters, "body").value_or(""));
    if (!body || body->type != JsonValue::Type::Object) {
        return std::nullopt;
    }
    return body;
}

// Reads a member as text: strings as they are, numbers as whole numbers, and anything else
// (missing, null, bool, array, object) as an empty string.
std::string TextMember(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    if (value == nullptr) {
        return {};
    }
    if (value->type == JsonValue::Type::String) {
        return value->text;
    }
    if (value->type == JsonValue::Type::Number) {
        // Whole numbers as the page writes them; clamped, since they index pages.
        const double number = std::clamp(value->number, -1e6, 1e6);
        // Truncates toward zero after clamping, e.g. 2.7 gives "2" and 1e9 gives "1000000"; the
        // clamp keeps the cast in range of long long.
        return std::to_string(static_cast<long long>(number));
    }
    return {};
}

// Maps a page number in service-call units to the first call of its user page: odd pages stay and
// even pages step back one, e.g. 4 gives 3 and 3 gives 3; zero and negative values pass through
// unchanged.
int FirstCallOf(int page) {
    return page >= 1 && page % 2 == 0 ? page - 1 : page;
}

// Two xor-shift-multiply rounds and a final xor-shift, so nearby inputs give unrelated outputs;
// used to derive a seed's tag from its random bits and seedKey_.
std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Writes the low 4·digits bits as zero-padded lower-case hex, most significant first; higher bits
// are dropped, e.g. Hex(0x1abcd, 4) is "abcd".
std::string Hex(std::uint64_t value, int digits) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = kHex[value & 0x0F];
    }
    return text;
}

}  // namespace

// Member order matters: random_ is seeded before seedKey_ draws from it, clock_ copies the clock
// before passport_ takes it by move, and passport_ is built last so its callback, which captures
// this, only reaches members that already exist.
Market2026::Market2026(const Catalogue& catalogue, Hosts2026 hosts, TodayClock clock)
    : catalogue_(catalogue),
      hosts_(std::move(hosts)),
      clock_(clock),
      random_(std::random_device{}()),
      seedKey_(random_()),
      passport_(hosts_.search, std::move(clock), [this](const std::string& token) {
          // On sign-out the token loses both its load history and its passed risk check.
          loads_.Forget(token);
          const std::lock_guard lock(mutex_);
          verified_.erase(token);
      }) {}

std::optional<HttpReply> Market2026::Answer(const ReceivedRequest& request, std::string_view host) {
    // Search and api paths compare case-insensitively; the suggest host only answers the exact
    // root path.
    const std::string path = Lower(request.path);
    const bool search = host == hosts_.search && (path == "/search" || path == kVerifyPassPath);
    const bool api = host == hosts_.api && path == kApiPath;
    const bool suggest = host == hosts_.suggest && request.path == "/";
    if (!search && !api && !suggest) {
        // The passport's answer is optional too; when it declines, the router's own services
        // answer.
        return passport_.Answer(request, host);
    }
    // Every matched path must be a read before any handler runs, so the handlers below never see
    // other methods.
    if (!IsRead(request)) {
        return MethodNotAllowed("GET, HEAD");
    }
    if (api) {
        return Api(request);
    }
    if (suggest) {
        return Suggestions(request);
    }
    return path == kVerifyPassPath ? PassVerification(request) : ResultPage(request);
}

HttpReply Market2026::ResultPage(const ReceivedRequest& request) {
    const std::string address = RequestAddress(request, hosts_.search);
    // Without a session the shopper is redirected to sign in, with this page's address as the
    // return address.
    const std::optional<std::string> session = passport_.Session(request);
    if (!session) {
        return testing::Redirect(302, SignInAddressFor(address));
    }
    const Parameters parameters = ParseQuery(request.query);
    const std::string keyword = LastValue(parameters, "keyword").value_or("");
    // Every load counts, whatever it is answered with.
    if (loads_.TooSoon(*session, clock_.now()) || Trimmed(keyword) == kBusyWord) {
        // The busy notice still gets fresh class names, so it is built like any other shell.
        return testing::HtmlReply(BusyShell2026(keyword, NewClasses()), std::string(kUtf8Html));
    }
    // The risk word needs a passed check; the pass link carries this page's address so the shopper
    // comes back here after passing.
    const bool risky = Trimmed(keyword) == kRiskWord;
    if (risky && !Verified(*session)) {
        const std::string pass = "http://" + hosts_.search + std::string(kVerifyPassPath) +
                                 "?ReturnUrl=" + PercentEncoded(address);
        return testing::HtmlReply(RiskPage(pass), std::string(kUtf8Html));
    }
    // After passing, the risk word lists kVerifiedShows's products, while the shell keeps the
    // typed keyword for its title, search box and service calls; SearchWare repeats the same
    // mapping.
    const std::string listed = risky ? std::string(kVerifiedShows) : keyword;
    const bool sales = LastValue(parameters, "psort") == "3";
    const SearchOrder order = sales ? SearchOrder::Sales : SearchOrder::Relevance;
    constexpr int kFarPage = 1'000'000;
    // Clamping before FirstCallOf keeps the arithmetic below within int. E.g. page=4 gives
    // first=3, with calls {3, s=2P+1} and {4, s=3P+1}, where P is kProductsPerSearchPage.
    const int first = FirstCallOf(std::clamp(PageNumber(parameters), -kFarPage, kFarPage));

    Shell2026 shell;
    shell.keyword = keyword;
    shell.salesOrder = sales;
    shell.user = passport_.UserOf(*session).value_or("");
    // User page 1 covers calls 1–2 and user page 2 covers calls 3–4; a non-positive first is kept
    // as it is, and the layout then shows no number.
    shell.userPage = first >= 1 ? (first + 1) / 2 : first;
    shell.calls.push_back({first, (first - 1) * Catalogue::kProductsPerSearchPage + 1});
    // A page below 1 gets a single call and, below, no next link.
    if (first >= 1) {
        shell.calls.push_back({first + 1, first * Catalogue::kProductsPerSearchPage + 1});
    }
    shell.apiAddress = "http://" + hosts_.api + std::string(kApiPath);
    shell.seed = NewSeed(Automated(request));
    shell.signIn = SignInAddressFor(address);
    // The previous link goes two call pages back, so call page 3 links to 1, and call page 1 has
    // none.
    if (first > 1) {
        shell.previous = SearchAddress(keyword, sales, first - 2);
    }
    // The next link appears only if the catalogue holds products at first+2 in the chosen order.
    if (first >= 1 && !catalogue_.SearchPage(listed, order, first + 2).empty()) {
        shell.next = SearchAddress(keyword, sales, first + 2);
    }
    shell.signOut = "http://" + std::string(kPassportHost) + std::string(kSignOutPath) +
                    "?ltype=logout&ReturnUrl=" + PercentEncoded(address);
    // Recommendations are the listed word's first sales-ordered page, capped at kRecommended and
    // never marked as ads.
    for (const auto& product : catalogue_.SearchPage(listed, SearchOrder::Sales, 1)) {
        if (shell.recommended.size() < kRecommended) {
            shell.recommended.push_back(WareOf(product, false));
        }
    }
    shell.classes = NewClasses();
    return testing::HtmlReply(SearchShell2026(shell), std::string(kUtf8Html));
}

HttpReply Market2026::PassVerification(const ReceivedRequest& request) {
    // Marks the session as passed, then redirects to ReturnUrl; any address the passport does not
    // accept as a marketplace address is replaced by the home address.
    const std::optional<std::string> session = passport_.Session(request);
    if (!session) {
        return testing::Redirect(302, SignInAddressFor(RequestAddress(request, hosts_.search)));
    }
    {
        // The session is recorded before the return address is checked, so a rejected ReturnUrl
        // still leaves the session passed.
        const std::lock_guard lock(mutex_);
        verified_.insert(*session);
    }
    std::string back = LastValue(ParseQuery(request.query), "ReturnUrl").value_or("");
    if (!passport_.IsMarketplaceAddress(back)) {
        back = kHomeAddress;
    }
    return testing::Redirect(302, back);
}

HttpReply Market2026::Api(const ReceivedRequest& request) {
    const Parameters parameters = ParseQuery(request.query);
    // Dispatches on functionId; an unknown or missing one gets a JSON 404 rather than nothing.
    const std::string function = LastValue(parameters, "functionId").value_or("");
    HttpReply reply;
    if (function == kSearchWareFunction) {
        reply = SearchWare(request);
    } else if (function == kRelatedWordsFunction) {
        const auto body = CallBody(parameters);
        // A body that is not an object, or an unknown keyword, both give an empty list with status
        // 200.
        const WordServices* words =
            body ? catalogue_.FindWord(TextMember(*body, "keyword")) : nullptr;
        reply =
            Json(RelatedWordsJson(words != nullptr ? words->related : std::vector<std::string>{}));
    } else {
        reply = Json("{\"code\":-1,\"message\":\"unknown functionId\"}\n", 404);
    }
    // The result page asks from the search host, with the session cookie.
    const std::string origin = testing::HeaderValue(request, "Origin").value_or("");
    // Only an origin the passport accepts is echoed, with credentials allowed, so the shell's
    // credentialed fetch can read the reply; Vary: Origin is added either way because the headers
    // differ by origin.
    if (passport_.IsMarketplaceAddress(origin)) {
        reply.headers.emplace_back("Access-Control-Allow-Origin", origin);
        reply.headers.emplace_back("Access-Control-Allow-Credentials", "true");
    }
    reply.headers.emplace_back("Vary", "Origin");
    return reply;
}

HttpReply Market2026::SearchWare(const ReceivedRequest& request) {
    const Parameters parameters = ParseQuery(request.query);
    const std::string signature = LastValue(parameters, "h5st").value_or("");
    const std::optional<std::string> session = passport_.Session(request);
    // A missing signature or session gives a bare 403 with no body, which the page script turns
    // into a jump to the sign-in address.
    if (signature.empty() || !session) {
        return WithStatus(testing::HtmlReply("", "text/plain"), 403);
    }
    const auto body = CallBody(parameters);
    if (!body) {
        return Json("{\"code\":400,\"message\":\"body is no JSON object\"}\n", 400);
    }
    const std::string keyword = TextMember(*body, "keyword");
    const std::string pageText = TextMember(*body, "page");
    // The page member goes through PageNumber as if it were a query parameter, so numbers and
    // numeric strings parse alike.
    const int page = PageNumber({{"page", pageText}});
    const bool risky = Trimmed(keyword) == kRiskWord;
    // An unpassed risk word gets code 605; the script reads products only from code 0.
    if (risky && !Verified(*session)) {
        return Json(RiskDecisionJson());
    }
    // The seed is what follows the first ';', cut to 16 characters, as the page script's sign
    // writes it. With no ';', find gives npos, npos+1 wraps to 0, and the seed is the signature's
    // first 16 characters.
    const std::string seed = signature.substr(signature.find(';') + 1).substr(0, 16);
    std::vector<Ware> wares;
    // A headless User-Agent on this call, or a seed tagged as automated when the page was served,
    // gives an empty list rather than an error.
    if (!Automated(request) && !AutomatedSeed(seed)) {
        const SearchOrder order =
            TextMember(*body, "psort") == "3" ? SearchOrder::Sales : SearchOrder::Relevance;
        const auto products =
            catalogue_.SearchPage(risky ? std::string(kVerifiedShows) : keyword, order, page);
        for (std::size_t i = 0; i < products.size(); ++i) {
            // Every kAdEvery-th product of the call is an ad, counting from its first, e.g.
            // indexes 0 and 6 when kAdEvery is 6.
            wares.push_back(WareOf(products[i], i % kAdEvery == 0));
        }
    }
    return Json(SearchWareJson(wares, page));
}

HttpReply Market2026::Suggestions(const ReceivedRequest& request) const {
    const Parameters parameters = ParseQuery(request.query);
    const WordServices* words = catalogue_.FindWord(LastValue(parameters, "key").value_or(""));
    // newjson=1 selects the newer key names and the trailing version entry.
    return Json(
        SuggestionsJson(words != nullptr ? words->suggestions : std::vector<testing::Suggestion>{},
                        LastValue(parameters, "newjson") == "1"));
}

std::string Market2026::SearchAddress(std::string_view keyword, bool salesOrder, int page) const {
    // Builds the pager links; page is in service-call units, which is why neighbouring user pages
    // are two apart.
    return "http://" + hosts_.search + "/Search?keyword=" + PercentEncoded(keyword) + "&enc=utf-8" +
           (salesOrder ? "&psort=3" : "") + "&page=" + std::to_string(page);
}

bool Market2026::Verified(const std::string& session) const {
    const std::lock_guard lock(mutex_);
    return verified_.contains(session);
}

// Twelve random hex digits and four that tell whether an automated browser got it.
std::string Market2026::NewSeed(bool automated) {
    // Twelve hex digits of random bits come first, then a 16-bit tag derived from those bits and
    // seedKey_, so judging a seed needs seedKey_.
    std::uint64_t bits = 0;
    {
        const std::lock_guard lock(mutex_);
        // The lock is needed because Answer runs on several threads and random_ is shared with
        // NewClasses.
        bits = random_() & 0xFFFF'FFFF'FFFFULL;
    }
    const std::uint64_t tag = Mix(bits ^ seedKey_) & 0xFFFF;
    // E.g. if the mixed tag is 0x00ff, an automated page's seed ends in "00ff" and any other
    // page's seed ends in "0100"; 0xffff wraps to "0000".
    return Hex(bits, 12) + Hex(automated ? tag : (tag + 1) & 0xFFFF, 4);
}

bool Market2026::AutomatedSeed(std::string_view seed) const {
    // Anything but exactly 16 lower-case hex digits counts as not automated, which also keeps
    // stoull below from throwing.
    if (seed.size() != 16 || seed.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return false;
    }
    const std::uint64_t bits = std::stoull(std::string(seed.substr(0, 12)), nullptr, 16);
    const std::uint64_t tag = std::stoull(std::string(seed.substr(12)), nullptr, 16);
    // Seeds given to other pages carry tag+1, so they fail this comparison.
    return tag == (Mix(bits ^ seedKey_) & 0xFFFF);
}

PageClasses Market2026::NewClasses() {
    const std::lock_guard lock(mutex_);
    // Each page gets new class names, drawn under the lock from the shared generator.
    return RandomClasses(random_);
}

}  // namespace velmora::demo
