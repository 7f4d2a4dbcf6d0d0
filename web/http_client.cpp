#include "web/http_client.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "web/content_decoding.h"
#include "web/cookie_jar.h"
#include "web/curl_url.h"
#include "web/redirect_policy.h"

namespace velmora::web {
namespace {

// The headers a shopper's browser of the marketplace's era sends, in its order.
constexpr const char* kUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727) "
    "CometHTTP";
constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*";
constexpr const char* kAcceptLanguage = "Accept-Language: zh-cn";
constexpr const char* kAcceptEncoding = "Accept-Encoding: gzip, deflate";
// An empty custom header stops curl from adding its own when a proxy is used.
constexpr const char* kNoProxyConnection = "Proxy-Connection:";

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How long one wait for the sockets may last before the loop looks again;
// a cancel does not wait for it, since it wakes the wait itself.
constexpr int kPollMilliseconds = 1000;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// One response: a redirect's or the final page's.
struct Transfer {
    std::string body;
    std::string contentEncoding;
    std::size_t maxBodyBytes = 0;
    bool overflow = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->maxBodyBytes) {
        transfer->overflow = true;
        return 0;  // aborts the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    // An interim response (100 Continue) comes before the real one, each with its status line.
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->contentEncoding.clear();
        return bytes;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return bytes;
    }
    std::string name(line.substr(0, colon));
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name == "content-encoding") {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
            value.remove_suffix(1);
        }
        // A field repeated adds to the list, as if joined with commas.
        if (!transfer->contentEncoding.empty()) {
            transfer->contentEncoding += ',';
        }
        transfer->contentEncoding += value;
    }
    return bytes;
}

std::string_view TrimLeft(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

FetchFailure FailureOf(CURLcode code, bool overflow) {
    switch (code) {
        case CURLE_OK:
            return FetchFailure::None;
        case CURLE_OPERATION_TIMEDOUT:
            return FetchFailure::Timeout;
        case CURLE_COULDNT_CONNECT:
            return FetchFailure::Refused;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FetchFailure::Dns;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return FetchFailure::Tls;
        case CURLE_FILESIZE_EXCEEDED:
            return FetchFailure::TooLarge;
        case CURLE_WRITE_ERROR:
            return overflow ? FetchFailure::TooLarge : FetchFailure::Network;
        case CURLE_ABORTED_BY_CALLBACK:
            return FetchFailure::Cancelled;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return FetchFailure::BadAddress;
        case CURLE_TOO_MANY_REDIRECTS:
            return FetchFailure::RedirectLoop;
        case CURLE_BAD_CONTENT_ENCODING:
            return FetchFailure::BadEncoding;
        default:
            return FetchFailure::Network;
    }
}

FetchFailure FailureOf(DecodeFailure failure) {
    return failure == DecodeFailure::TooLarge ? FetchFailure::TooLarge : FetchFailure::BadEncoding;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool Fired(const CancelSource* cancel) {
    return cancel != nullptr && cancel->IsCancelled();
}

// Runs one exchange on `multi` until it ends, the deadline set on the handle
// passes, or `cancel` or `stop` fires; either wakes the wait for the sockets
// at once.
CURLcode Perform(CURLM* multi, CURL* easy, const CancelSource* cancel, const CancelSource* stop) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    CURLcode code = CURLE_FAILED_INIT;
    for (;;) {
        if (Fired(cancel) || Fired(stop)) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    code = message->data.result;
                }
            }
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
            break;
        }
    }
    // Mid-transfer this also closes the connection, so no half-read reply is reused.
    curl_multi_remove_handle(multi, easy);
    return code;
}

// What a cheap look at the jar tells of it: enough to see that the sign-in
// window replaced it (a new inode) or that it was changed in place (size,
// modification time) or had its mode or owner changed (change time).
struct JarStamp {
    int error = 0;  // lstat's errno; 0 when the file is there
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // nanoseconds
    int64_t changed = 0;
    friend bool operator==(const JarStamp&, const JarStamp&) = default;
};

int64_t Nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

JarStamp StampOf(const std::filesystem::path& jar) {
    JarStamp stamp;
    struct stat status {};
    if (::lstat(jar.c_str(), &status) != 0) {
        stamp.error = errno;
        return stamp;
    }
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = Nanoseconds(status.st_mtim);
    stamp.changed = Nanoseconds(status.st_ctim);
    return stamp;
}

}  // namespace

std::string_view FetchFailureName(FetchFailure failure) {
    switch (failure) {
        case FetchFailure::None:
            return "none";
        case FetchFailure::BadAddress:
            return "bad-address";
        case FetchFailure::Timeout:
            return "timeout";
        case FetchFailure::Refused:
            return "refused";
        case FetchFailure::Dns:
            return "dns";
        case FetchFailure::Tls:
            return "tls";
        case FetchFailure::TooLarge:
            return "too-large";
        case FetchFailure::Cancelled:
            return "cancelled";
        case FetchFailure::OffMarketplaceRedirect:
            return "off-marketplace-redirect";
        case FetchFailure::RedirectLoop:
            return "redirect-loop";
        case FetchFailure::BadEncoding:
            return "bad-encoding";
        case FetchFailure::Network:
            return "network";
        case FetchFailure::BrowserCrashed:
            return "browser-crashed";
        case FetchFailure::Unsettled:
            return "unsettled";
    }
    return "network";
}

// Cookies, live connections and DNS answers shared by every fetch of one client.
struct HttpClient::Shared {
    CURLSH* share = nullptr;
    // Recursive, so a jar reload can hold the cookie lock across the calls
    // that take it again inside libcurl.
    std::array<std::recursive_mutex, CURL_LOCK_DATA_LAST> locks;

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }

    Shared() {
        GlobalInit();
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::Lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::Unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Shared() { curl_share_cleanup(share); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
};

struct HttpClient::JarState {
    mutable std::mutex mutex;
    std::optional<JarStamp> loaded;  // nothing until the first fetch reads the jar
    std::optional<JarRead> problem;
};

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), jar_(std::make_unique<JarState>()) {
    if (!options_.proxy) {
        options_.proxy = ProxyRouteFromEnvironment();
    }
}

std::optional<JarRead> HttpClient::LastJarProblem() const {
    const std::lock_guard lock(jar_->mutex);
    return jar_->problem;
}

// Brings the share's cookies in line with the jar when the jar changed since
// it was last read (or was never read); `easy` is a handle on the share.
void HttpClient::LoadJarIfChanged(Shared& shared, void* easy) {
    if (options_.cookieJar.empty()) {
        return;
    }
    CURL* h = static_cast<CURL*>(easy);
    // Held through the reload, so concurrent fetches neither read the jar
    // twice nor go out with half of it.
    const std::lock_guard lock(jar_->mutex);
    JarStamp stamp = StampOf(options_.cookieJar);
    if (jar_->loaded && *jar_->loaded == stamp) {
        return;
    }
    JarRead read = ReadCookieJar(options_.cookieJar);
    if (read.problem == JarProblem::Tightened) {
        // Our own change of its mode is no reason to read it again.
        stamp = StampOf(options_.cookieJar);
    }
    {
        // No request composes its Cookie field from a half-loaded jar: the
        // transfers under way wait for the cookie lock until the jar is in.
        const std::lock_guard cookies(shared.locks[CURL_LOCK_DATA_COOKIE]);
        if (jar_->loaded) {
            // A changed jar means the seller signed in or out in the sign-in
            // window, which writes the whole session as the browser holds it. Every
            // cookie goes, also those the marketplace set on our own fetches since:
            // they belong to the session that ended, and one refreshed for the old
            // account must not outlive a sign-out.
            curl_easy_setopt(h, CURLOPT_COOKIELIST, "ALL");
        }
        for (const JarCookie& cookie : read.cookies) {
            if (FitsNetscapeLine(cookie)) {
                curl_easy_setopt(h, CURLOPT_COOKIELIST, NetscapeLine(cookie).c_str());
            }
        }
    }
    jar_->loaded = stamp;
    if (read.problem == JarProblem::None || read.problem == JarProblem::Missing) {
        jar_->problem.reset();
        return;
    }
    read.cookies.clear();
    jar_->problem = read;
    if (options_.onJarProblem) {
        options_.onJarProblem(read);
    }
}

namespace {

// The domain a request's own cookie is set for: the host's last two labels,
// so that every host of the marketplace sees it as a cookie its pages set;
// the host itself when it is an address or a single name.
JarCookie RequestCookie(const std::string& url, const std::string& name, const std::string& value) {
    JarCookie cookie;
    cookie.name = name;
    cookie.value = value;
    std::string host;
    if (CurlUrl parsed{curl_url()};
        parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        host = CurlUrlPart(parsed.get(), CURLUPART_HOST).value_or("");
    }
    const bool numeric = host.find_first_not_of("0123456789.:[]") == std::string::npos;
    const std::size_t last = host.rfind('.');
    const std::size_t second =
        last == std::string::npos || last == 0 ? std::string::npos : host.rfind('.', last - 1);
    if (!numeric && last != std::string::npos) {
        cookie.domain = "." + host.substr(second == std::string::npos ? 0 : second + 1);
        cookie.includeSubdomains = true;
    } else {
        cookie.domain = host;
    }
    return cookie;
}

}  // namespace

void HttpClient::LoadJarWith(void* easy, const std::string& url,
                             const std::vector<std::pair<std::string, std::string>>& cookies) {
    CURL* h = static_cast<CURL*>(easy);
    const auto overridden = [&cookies](const std::string& name) {
        for (const auto& [own, value] : cookies) {
            if (own == name) {
                return true;
            }
        }
        return false;
    };
    if (!options_.cookieJar.empty()) {
        const std::lock_guard lock(jar_->mutex);
        for (const JarCookie& cookie : ReadCookieJar(options_.cookieJar).cookies) {
            if (!overridden(cookie.name) && FitsNetscapeLine(cookie)) {
                curl_easy_setopt(h, CURLOPT_COOKIELIST, NetscapeLine(cookie).c_str());
            }
        }
    }
    for (const auto& [name, value] : cookies) {
        const JarCookie cookie = RequestCookie(url, name, value);
        if (FitsNetscapeLine(cookie)) {
            curl_easy_setopt(h, CURLOPT_COOKIELIST, NetscapeLine(cookie).c_str());
        }
    }
}

HttpClient::Shared& HttpClient::SharedState() {
    std::call_once(sharedOnce_, [this] { shared_ = std::make_unique<Shared>(); });
    return *shared_;
}

HttpClient::~HttpClient() = default;

FetchResult HttpClient::Fetch(const FetchRequest& request) {
    FetchResult result;
    const auto fail = [&result](FetchFailure failure) {
        result.failure = failure;
        result.cancelled = failure == FetchFailure::Cancelled;
        return result;
    };
    if (Fired(options_.cancel) || Fired(request.stop)) {
        return fail(FetchFailure::Cancelled);
    }
    const auto now = std::chrono::steady_clock::now();
    auto deadline = now + options_.totalTimeout;
    if (request.deadline && *request.deadline < deadline) {
        deadline = *request.deadline;
    }
    if (deadline <= now) {
        return fail(FetchFailure::Timeout);
    }
    const std::string url(TrimLeft(request.url));
    // libcurl is started before its first handle is made.
    Shared& shared = SharedState();
    EasyHandle easy(curl_easy_init());
    MultiHandle multi(curl_multi_init());
    if (!easy || !multi) {
        return fail(FetchFailure::Network);
    }
    if (url.empty()) {
        return fail(FetchFailure::BadAddress);
    }
    // Closing wakes the wait for the sockets instead of waiting for it to time out.
    const CancelWakeup wakeup(options_.cancel, [m = multi.get()] { curl_multi_wakeup(m); });
    const CancelWakeup stopWakeup(request.stop, [m = multi.get()] { curl_multi_wakeup(m); });
    CURL* h = easy.get();

    Transfer transfer;
    // A fetch with cookies of its own (a delivery area) must send only its
    // own value of them: it shares no cookies, and what the marketplace sets
    // during it is not kept for the others.
    const bool ownCookies = !request.cookies.empty();
    if (!ownCookies) {
        curl_easy_setopt(h, CURLOPT_SHARE, shared.share);
    }
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing loaded from a file
    if (ownCookies) {
        LoadJarWith(h, url, request.cookies);
    } else {
        LoadJarIfChanged(shared, h);
    }
    // Each hop's proxy is set below from our own route; an empty exception
    // list keeps libcurl from reading no_proxy and overruling it.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    // Redirects are followed below, one checked hop at a time: curl's own
    // following can limit protocols but not hosts.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connectTimeout.count() * 1000));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stallTimeout.count()));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

    std::string hopUrl = url;
    for (long hop = 0;; ++hop) {
        // A browser keeps the Referer through a redirect; ours names the page asked for.
        const std::optional<std::string> referer = HopReferer(url, hopUrl);
        const std::string refererHeader = "Referer: " + referer.value_or("");
        curl_slist* raw = nullptr;
        raw = curl_slist_append(raw, kUserAgent);
        raw = curl_slist_append(raw, kAccept);
        if (referer) {
            raw = curl_slist_append(raw, refererHeader.c_str());
        }
        raw = curl_slist_append(raw, kAcceptLanguage);
        if (request.compression == Compression::Offered) {
            raw = curl_slist_append(raw, kAcceptEncoding);
        }
        raw = curl_slist_append(raw, kNoProxyConnection);
        const HeaderList headers(raw);

        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return fail(FetchFailure::Timeout);
        }
        transfer = Transfer{};
        transfer.maxBodyBytes = options_.maxBodyBytes;
        curl_easy_setopt(h, CURLOPT_URL, hopUrl.c_str());
        // Each hop by the route of its own address: a redirect may lead to a
        // host the seller's no_proxy sends direct, or away from one. The empty
        // text means direct and also keeps libcurl from reading the environment.
        const std::string proxy = ProxyFor(*options_.proxy, hopUrl).value_or("");
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));

        const CURLcode code = Perform(multi.get(), h, options_.cancel, request.stop);
        result.status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
        result.contentType.clear();
        const char* contentType = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
            result.contentType = contentType;
        }
        const char* effective = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
            result.effectiveUrl = effective;
        }
        if (code != CURLE_OK) {
            return fail(FailureOf(code, transfer.overflow));
        }
        const char* next = nullptr;
        if (!IsRedirect(result.status) ||
            curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr) {
            break;
        }
        if (hop >= options_.maxRedirects) {
            return fail(FetchFailure::RedirectLoop);
        }
        if (!RedirectStaysOnMarketplace(next, url, options_.marketplace)) {
            return fail(FetchFailure::OffMarketplaceRedirect);
        }
        hopUrl = next;
    }

    DecodeFailure decodeFailure = DecodeFailure::None;
    auto decoded = DecodeContentEncoding(transfer.body, transfer.contentEncoding,
                                         options_.maxBodyBytes, &decodeFailure);
    if (!decoded) {
        return fail(FailureOf(decodeFailure));
    }
    result.body = BodyToUtf8(*decoded, result.contentType);
    result.ok = true;
    return result;
}

std::string FetchPage(HttpClient& client, std::string_view url, Compression compression) {
    FetchRequest request;
    request.url = std::string(url);
    request.compression = compression;
    FetchResult result = client.Fetch(request);
    return result.ok ? std::move(result.body) : std::string();
}

std::chrono::steady_clock::time_point HttpClient::UserPageDeadline() const {
    return std::chrono::steady_clock::now() + options_.userPageBudget;
}

}  // namespace velmora::web
