// velmora-check: a rank check from the command line, on the same engine as
// the window. See HelpText for the usage and the exit statuses.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/chromium_fetcher.h"
#include "browser/chromium_pipe.h"
#include "browser/headless_run.h"
#include "browser/profile_copy.h"
#include "checks/fetch_session.h"
#include "cli/check_command.h"
#include "cli/read_command.h"
#include "cli/store_commands.h"
#include "ranking/rank_engine.h"
#include "web/cancel.h"
#include "web/cookie_jar.h"
#include "web/environment.h"
#include "web/http_client.h"
#include "web/page_fetcher.h"
#include "web/proxy_route.h"

namespace {

using namespace velmora;

// Ctrl-C and termination are taken by a thread of their own (they are blocked
// everywhere else), which cancels every fetch and pause at once.
class InterruptWatch {
  public:
    explicit InterruptWatch(web::CancelSource& cancel) : cancel_(cancel) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        watcher_ = std::thread([this] { Watch(); });
    }
    ~InterruptWatch() {
        done_ = true;
        watcher_.join();
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    bool Interrupted() const { return interrupted_; }

  private:
    void Watch() {
        const timespec slice{0, 100'000'000};
        while (!done_) {
            if (sigtimedwait(&signals_, nullptr, &slice) > 0) {
                interrupted_ = true;
                cancel_.Cancel();
                return;
            }
        }
    }

    web::CancelSource& cancel_;
    sigset_t signals_{};
    std::thread watcher_;
    std::atomic<bool> done_{false};
    std::atomic<bool> interrupted_{false};
};

// The browser engine plugin: $VELMORA_BROWSER_ENGINE, else beside this
// program, else in lib/velmora of an installed tree, else beside the window
// program in a build tree.
std::vector<std::filesystem::path> EnginePlaces() {
    std::vector<std::filesystem::path> places;
    if (const char* chosen = std::getenv("VELMORA_BROWSER_ENGINE"); chosen && *chosen) {
        places.emplace_back(chosen);
        return places;
    }
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        places.push_back(self.parent_path() / VELMORA_BROWSER_ENGINE_FILE);
        places.push_back(self.parent_path().parent_path() / "lib" / "velmora" /
                         VELMORA_BROWSER_ENGINE_FILE);
        places.push_back(self.parent_path().parent_path() / "app" / VELMORA_BROWSER_ENGINE_FILE);
    }
    return places;
}

int RunCheck(const cli::ParsedArguments& parsed, const ranking::EngineContext& context,
             const InterruptWatch& interrupts);

// Runs `check` with the browser engine's fetcher; the engine's library is
// loaded only here, so a check without --browser never maps it.
int WithBrowserEngine(browser::HeadlessRun run) {
    std::string tried;
    for (const std::filesystem::path& place : EnginePlaces()) {
        if (!std::filesystem::exists(place)) {
            tried += (tried.empty() ? "" : ", ") + place.string();
            continue;
        }
        // Never closed: the engine's threads live until the process ends.
        void* library = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::cerr << "velmora-check: the browser engine cannot be loaded: " << dlerror()
                      << "\n";
            return cli::kExitFailed;
        }
        auto entry =
            reinterpret_cast<browser::HeadlessEntry>(dlsym(library, browser::kHeadlessEntry));
        if (entry == nullptr) {
            std::cerr << "velmora-check: " << place.string() << " is no browser engine\n";
            return cli::kExitFailed;
        }
        return entry(&run);
    }
    std::cerr << "velmora-check: --browser needs the browser engine, which is not installed ("
              << tried << ")\n";
    return cli::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const cli::ParsedArguments parsed = cli::ParseArguments(arguments);
    if (parsed.help) {
        std::cout << cli::HelpText();
        return 0;
    }
    if (parsed.read) {
        return cli::ReadSavedPages(parsed.read->files, std::cout, std::cerr);
    }
    if (parsed.track) {
        return cli::RunTrack(*parsed.track, std::cout, std::cerr);
    }
    if (parsed.history) {
        return cli::RunHistory(*parsed.history, std::cout, std::cerr);
    }
    if (parsed.exportRecords) {
        return cli::RunExport(*parsed.exportRecords, std::cerr);
    }
    if (!parsed.command && !parsed.tracked) {
        std::cerr << "velmora-check: " << parsed.error << "\n"
                  << "Try 'velmora-check --help'.\n";
        return cli::kExitUsage;
    }

    // The check's pages, pacing and cancel, as the window has them; Ctrl-C
    // is the command's closing.
    checks::FetchSession session;
    InterruptWatch interrupts(session.Closing());
    auto check = [&] {
        const checks::SessionCheck started = session.StartCheck();
        return RunCheck(parsed, started.Context(), interrupts);
    };
    // A browser runs the check through the session and is let go right after
    // it, while Ctrl-C is still watched: closing it may take a few seconds.
    auto checkThrough = [&](std::shared_ptr<web::PageFetcher> browser) {
        session.SetBrowserFetcher(std::move(browser));
        const int status = check();
        session.SetBrowserFetcher(nullptr);
        return status;
    };
    if (parsed.browser) {
        const web::MarketplaceHosts& hosts = session.Hosts();
        // The same route the HTTP client takes, given to the browser as its one proxy.
        const std::optional<std::string> proxy =
            web::ProxyFor(web::ProxyRouteFromEnvironment(), hosts.search + "/");
        const std::optional<std::filesystem::path> chromium =
            parsed.browserChoice == cli::BrowserChoice::Builtin ? std::nullopt
                                                                : browser::FindChromium();
        if (parsed.browserChoice == cli::BrowserChoice::Chromium && !chromium) {
            std::cerr << "velmora-check: --browser=chromium: no Chromium or Chrome is installed "
                         "(chromium or google-chrome on PATH, or $VELMORA_CHROMIUM)\n";
            return cli::kExitFailed;
        }
        // The window's own browser profile, signed in as the seller left it;
        // read from a copy, so the window may hold it meanwhile.
        const std::filesystem::path data = web::UserDataFolder();
        const std::filesystem::path profile =
            data.empty() ? std::filesystem::path() : data / (chromium ? "chromium" : "browser");
        std::string problem;
        std::optional<browser::ProfileCopy> copy = browser::ProfileCopy::Make(profile, &problem);
        if (!copy) {
            std::cerr << "velmora-check: the window's browser profile: " << problem << "\n";
            return cli::kExitFailed;
        }
        if (chromium) {
            browser::ChromiumSetup setup;
            setup.executable = *chromium;
            setup.profileFolder = copy->Folder();
            setup.proxy = proxy;
            setup.hosts = hosts;
            setup.cancel = &session.Closing();
            auto fetcher = std::make_shared<browser::ChromiumFetcher>(setup);
            std::cerr << "velmora-check: pages through " << chromium->string() << "\n";
            return checkThrough(std::move(fetcher));
        }
        browser::HeadlessRun run;
        run.profileFolder = copy->Folder();
        run.cookieJar = web::DefaultCookieJarPath();
        run.proxy = proxy;
        run.cancel = &session.Closing();
        // The run owns the engine and keeps it until this returns: the
        // session only borrows its fetcher for the check.
        run.check = [&](web::PageFetcher& fetcher) {
            return checkThrough(
                std::shared_ptr<web::PageFetcher>(&fetcher, [](web::PageFetcher*) {}));
        };
        run.note = [](const std::string& line) { std::cerr << line << "\n"; };
        return WithBrowserEngine(std::move(run));
    }
    web::HttpClientOptions options;
    options.cancel = &session.Closing();
    // The sign-in the window's sign-in page keeps, so a check sees what the
    // signed-in seller sees; VELMORA_COOKIE_JAR names another.
    options.cookieJar = web::DefaultCookieJarPath();
    options.onJarProblem = [jar = options.cookieJar.string()](const web::JarRead& problem) {
        std::cerr << "velmora-check: cookie jar " << jar << ": " << problem.reason << "\n";
    };
    session.SetHttpClient(std::make_shared<web::HttpClient>(options));
    return check();
}

namespace {

int RunCheck(const cli::ParsedArguments& parsed, const ranking::EngineContext& context,
             const InterruptWatch& interrupts) {
    if (parsed.tracked) {
        return cli::RunTracked(
            *parsed.tracked, context, [&interrupts] { return interrupts.Interrupted(); }, std::cout,
            std::cerr);
    }

    const ranking::RankOutcome outcome = ranking::RunRankCheck(
        parsed.command->request, context,
        [](const ranking::PageValue& page) { std::cerr << cli::ProgressLine(page) << std::flush; });
    if (interrupts.Interrupted()) {
        std::cerr << "velmora-check: interrupted\n";
        return cli::kExitInterrupted;
    }
    std::cout << cli::RenderOutcome(outcome, parsed.command->format, parsed.browser) << std::flush;
    // As text the outcome says what to do; TSV and JSON stay rows for scripts.
    if (const std::string advice = cli::WhatToDo(outcome.kind, parsed.browser);
        outcome.outcome == ranking::Outcome::Failed && !advice.empty() &&
        parsed.command->format != cli::OutputFormat::Text) {
        std::cerr << "velmora-check: " << advice << "\n";
    }
    // After the outcome is out: a store busy with another writer delays
    // nothing the seller or a script waits for.
    cli::RecordCheck(cli::StorePathFor(parsed.command->store), parsed.command->request, outcome,
                     std::cerr);
    return cli::ExitStatusFor(outcome);
}

}  // namespace
