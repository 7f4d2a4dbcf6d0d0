// The libcurl functions the fetcher uses, loaded from libcurl the first time
// one is called instead of when the program starts: libcurl and the twenty-odd
// libraries it needs would otherwise be mapped and relocated before the window
// can paint, for a seller who may only open the title tools. Each function
// forwards to libcurl's own; when libcurl cannot be loaded it answers as
// libcurl does when it cannot start, so a fetch fails as a network failure.
#define CURL_DISABLE_TYPECHECK  // the type-checking macros would rename our definitions
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

namespace {

void* Libcurl() {
    // The soname libcurl has kept since 7.16, and still has in 8.x.
    static void* const library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Function>
Function* Resolve(const char* name) {
    void* const library = Libcurl();
    return library == nullptr ? nullptr : reinterpret_cast<Function*>(dlsym(library, name));
}

using Callback = void (*)();

}  // namespace

#define VELMORA_FORWARD(type, name, failed, parameters, arguments) \
    extern "C" type name parameters {                              \
        static auto* const real = Resolve<decltype(name)>(#name);  \
        return real == nullptr ? failed : real arguments;          \
    }
#define VELMORA_FORWARD_VOID(name, parameters, arguments)         \
    extern "C" void name parameters {                             \
        static auto* const real = Resolve<decltype(name)>(#name); \
        if (real != nullptr) {                                    \
            real arguments;                                       \
        }                                                         \
    }

VELMORA_FORWARD(CURLcode, curl_global_init, CURLE_FAILED_INIT, (long flags), (flags))
VELMORA_FORWARD(CURL*, curl_easy_init, nullptr, (void), ())
VELMORA_FORWARD_VOID(curl_easy_cleanup, (CURL * easy), (easy))
VELMORA_FORWARD_VOID(curl_free, (void* p), (p))
VELMORA_FORWARD(CURLM*, curl_multi_init, nullptr, (void), ())
VELMORA_FORWARD(CURLMcode, curl_multi_add_handle, CURLM_BAD_HANDLE, (CURLM * multi, CURL* easy),
                (multi, easy))
VELMORA_FORWARD(CURLMcode, curl_multi_remove_handle, CURLM_BAD_HANDLE, (CURLM * multi, CURL* easy),
                (multi, easy))
VELMORA_FORWARD(CURLMcode, curl_multi_cleanup, CURLM_BAD_HANDLE, (CURLM * multi), (multi))
VELMORA_FORWARD(CURLMsg*, curl_multi_info_read, nullptr, (CURLM * multi, int* queued),
                (multi, queued))
VELMORA_FORWARD(CURLMcode, curl_multi_perform, CURLM_BAD_HANDLE, (CURLM * multi, int* running),
                (multi, running))
VELMORA_FORWARD(CURLMcode, curl_multi_poll, CURLM_BAD_HANDLE,
                (CURLM * multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs,
                 int* ready),
                (multi, extra, count, timeoutMs, ready))
VELMORA_FORWARD(CURLMcode, curl_multi_wakeup, CURLM_BAD_HANDLE, (CURLM * multi), (multi))
VELMORA_FORWARD(CURLSH*, curl_share_init, nullptr, (void), ())
VELMORA_FORWARD(CURLSHcode, curl_share_cleanup, CURLSHE_INVALID, (CURLSH * share), (share))
VELMORA_FORWARD(struct curl_slist*, curl_slist_append, nullptr,
                (struct curl_slist * list, const char* text), (list, text))
VELMORA_FORWARD_VOID(curl_slist_free_all, (struct curl_slist * list), (list))
VELMORA_FORWARD(CURLU*, curl_url, nullptr, (void), ())
VELMORA_FORWARD_VOID(curl_url_cleanup, (CURLU * url), (url))
VELMORA_FORWARD(CURLUcode, curl_url_get, CURLUE_OUT_OF_MEMORY,
                (CURLU * url, CURLUPart part, char** text, unsigned int flags),
                (url, part, text, flags))
VELMORA_FORWARD(CURLUcode, curl_url_set, CURLUE_OUT_OF_MEMORY,
                (CURLU * url, CURLUPart part, const char* text, unsigned int flags),
                (url, part, text, flags))

// The variadic ones take exactly one argument, whose type the option's number
// range names, as libcurl itself reads it. Their last named parameter is one
// of libcurl's enumerations: int-sized, so it is passed unchanged and va_start
// finds the arguments after it (clang cannot know that and warns).
static_assert(sizeof(CURLoption) == sizeof(int) && sizeof(CURLINFO) == sizeof(int) &&
              sizeof(CURLSHoption) == sizeof(int));
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif
extern "C" CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
    static auto* const real = Resolve<decltype(curl_easy_setopt)>("curl_easy_setopt");
    if (real == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list arguments;
    va_start(arguments, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = real(easy, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = real(easy, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        code = real(easy, option, va_arg(arguments, Callback));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = real(easy, option, va_arg(arguments, curl_off_t));
    } else {
        code = real(easy, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return code;
}

extern "C" CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
    static auto* const real = Resolve<decltype(curl_easy_getinfo)>("curl_easy_getinfo");
    if (real == nullptr) {
        return CURLE_FAILED_INIT;
    }
    va_list arguments;
    va_start(arguments, info);
    const CURLcode code = real(easy, info, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}

extern "C" CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    static auto* const real = Resolve<decltype(curl_share_setopt)>("curl_share_setopt");
    if (real == nullptr) {
        return CURLSHE_NOT_BUILT_IN;
    }
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode code;
    switch (option) {
        case CURLSHOPT_SHARE:
        case CURLSHOPT_UNSHARE:
            code = real(share, option, va_arg(arguments, int));
            break;
        case CURLSHOPT_LOCKFUNC:
        case CURLSHOPT_UNLOCKFUNC:
            code = real(share, option, va_arg(arguments, Callback));
            break;
        default:
            code = real(share, option, va_arg(arguments, void*));
            break;
    }
    va_end(arguments);
    return code;
}
