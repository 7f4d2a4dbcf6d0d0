#include "web/http_client.h"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <utility>

#include "web/content_decoding.h"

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

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

struct Transfer {
    std::string body;
    std::string contentEncoding;  // of the final response only
    std::size_t maxBodyBytes = 0;
    bool overflow = false;
    const CancelSource* cancel = nullptr;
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
    // Each response of a redirect chain starts with its status line.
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
        transfer->contentEncoding = std::string(value);
    }
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return (transfer->cancel && transfer->cancel->IsCancelled()) ? 1 : 0;
}

std::string_view TrimLeft(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

}  // namespace

// Cookies, live connections and DNS answers shared by every fetch of one client.
struct HttpClient::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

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

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), shared_(std::make_unique<Shared>()) {}

HttpClient::~HttpClient() = default;

FetchResult HttpClient::Fetch(const FetchRequest& request) {
    FetchResult result;
    if (options_.cancel && options_.cancel->IsCancelled()) {
        result.cancelled = true;
        return result;
    }
    const std::string url(TrimLeft(request.url));
    EasyHandle easy(curl_easy_init());
    if (!easy || url.empty()) {
        return result;
    }
    CURL* h = easy.get();

    const std::string referer = "Referer: " + url;
    curl_slist* raw = nullptr;
    for (const char* header : {kUserAgent, kAccept, referer.c_str(), kAcceptLanguage}) {
        raw = curl_slist_append(raw, header);
    }
    if (request.compress) {
        raw = curl_slist_append(raw, kAcceptEncoding);
    }
    raw = curl_slist_append(raw, kNoProxyConnection);
    HeaderList headers(raw);

    Transfer transfer;
    transfer.maxBodyBytes = options_.maxBodyBytes;
    transfer.cancel = options_.cancel;

    curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing loaded
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.maxRedirects);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connectTimeout.count() * 1000));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stallTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(options_.totalTimeout.count() * 1000));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
        result.contentType = contentType;
    }
    const char* effective = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        result.effectiveUrl = effective;
    }
    if (code != CURLE_OK) {
        result.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        return result;
    }
    auto decoded =
        DecodeContentEncoding(transfer.body, transfer.contentEncoding, options_.maxBodyBytes);
    if (!decoded) {
        return result;
    }
    result.body = BodyToUtf8(*decoded, result.contentType);
    result.ok = true;
    return result;
}

std::string FetchPage(HttpClient& client, std::string_view url, std::string_view /*method*/,
                      bool compress) {
    FetchResult result = client.Fetch(FetchRequest{std::string(url), "GET", compress});
    return result.ok ? std::move(result.body) : std::string();
}

}  // namespace velmora::web
