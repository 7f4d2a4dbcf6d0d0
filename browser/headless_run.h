// How velmora-check fetches through the browser engine without linking it:
// it loads the engine plugin with dlopen and calls this one entry, which
// runs Qt in the calling thread (on the display where there is one, on the
// offscreen platform otherwise) and the check on a thread of its own. The
// command itself stays free of Qt.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "web/cancel.h"
#include "web/hosts.h"
#include "web/page_fetcher.h"

namespace velmora::browser {

struct HeadlessRun {
    // A copy of the window's profile, which the engine may write.
    std::filesystem::path profileFolder;
    // The window's cookie jar, read for the cookies the window's engine has
    // not yet written to its profile (a sign-in a moment ago); never written.
    std::filesystem::path cookieJar;
    std::optional<std::string> proxy;  // as for the window's engine
    web::MarketplaceHosts hosts;
    const web::CancelSource* cancel = nullptr;
    // The check; its value is the command's exit status.
    std::function<int(web::PageFetcher& fetcher)> check;
    // Said on stderr before the engine starts (the sandbox as root, a jar problem).
    std::function<void(const std::string& line)> note;
};

// The entry's symbol, and its type.
inline constexpr char kHeadlessEntry[] = "velmora_run_headless";
using HeadlessEntry = int (*)(HeadlessRun* run);

}  // namespace velmora::browser
