// velmora_demo_market: the demo marketplace as a program of its own, for trying
// Velmora without the real marketplace. Point the program's http_proxy at it.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "demo/demo_market.h"

namespace {

// Printed to stdout for --help or -h and to stderr before exit code 2 on any argument it cannot
// use.
constexpr std::string_view kUsage =
    "usage: velmora_demo_market [--today[=2026|2023]] [--port N] [--slip N]\n"
    "Serves a sample marketplace on 127.0.0.1 as an HTTP proxy for the marketplace's host\n"
    "names. N = 0 (the default) lets the system choose. The first line of output reads\n"
    "'listening 127.0.0.1:PORT', the second says what to try; it runs until interrupted.\n"
    "--today (or --today=2026) answers as the marketplace does in 2026: result pages only\n"
    "after signing in, an application shell whose script asks a signed search service for\n"
    "the products, a 'too frequent' notice for result pages opened too fast.\n"
    "--today=2023 answers as it did from 2024: result pages built by script from JSON\n"
    "halves, and a verification page for result pages opened too fast.\n"
    "--slip N moves 手机壳's SKU 100012043978 N places later in its lists (up to 1000), the\n"
    "products it passes one place up each: a rank drop and competitors overtaking it.\n";

// Only one to five decimal digits get through, so std::stoul never sees a sign, blanks or empty
// text and cannot throw. Values from 65536 to 99999 are refused by the bound check. The --slip
// count is read with this too.
std::optional<std::uint16_t> ParsePort(std::string_view text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(std::string(text));
    return value <= 65535 ? std::optional(static_cast<std::uint16_t>(value)) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 0;
    int slip = 0;
    auto mode = velmora::demo::MarketMode::Classic;
    // Arguments are taken in order, so a later --port, --today or --slip overrides an earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (argument == "--today" || argument == "--today=2026") {
            mode = velmora::demo::MarketMode::Today2026;
            continue;
        }
        if (argument == "--today=2023") {
            mode = velmora::demo::MarketMode::Today2023;
            continue;
        }
        // The count first has to pass ParsePort (0 to 65535) and is then capped at 1000, so "1001"
        // brings the usage text. A --slip with no value after it falls through to the --port
        // branch and is refused there.
        if (argument == "--slip" && i + 1 < argc) {
            const std::optional<std::uint16_t> places = ParsePort(argv[++i]);
            if (!places || *places > 1000) {
                std::cerr << kUsage;
                return 2;
            }
            slip = *places;
            continue;
        }
        // By this point the argument is either --port followed by a value or something unknown. An
        // unknown argument, or a --port with nothing after it, yields nothing and exits with 2.
        const std::optional<std::uint16_t> parsed =
            argument == "--port" && i + 1 < argc ? ParsePort(argv[++i]) : std::nullopt;
        if (!parsed) {
            std::cerr << kUsage;
            return 2;
        }
        port = *parsed;
    }

    // Taken by sigwait below; blocked before the server's threads start, so that they
    // inherit the mask and the signals come to this thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        // Binding the port can throw std::system_error, which is caught below and exits with 1.
        const velmora::demo::DemoMarket market(port, mode, {}, slip);
        const auto& known = market.Products().KnownProducts();
        std::cout << "listening 127.0.0.1:" << market.Port() << "\n";
        if (mode == velmora::demo::MarketMode::Today2026) {
            std::cout << "Demo (2026): sign in at " << velmora::demo::kSignInAddress
                      << " with any user name and password, then "
                      << velmora::demo::Describe(known.front())
                      << "; two result pages opened within 1 s bring a 'too frequent' notice, "
                         "the word 验证 a risk page to pass\n";
        } else if (mode == velmora::demo::MarketMode::Today2023) {
            std::cout << "Demo (2023): sign in at " << velmora::demo::kSignInAddress
                      << " with any user name and password, then "
                      << velmora::demo::Describe(known.front())
                      << "; two result pages opened within 1 s bring a verification page\n";
        } else {
            std::cout << "Demo: " << velmora::demo::Describe(known.front()) << "\n";
        }
        for (const auto& product : known) {
            std::cout << "known: " << velmora::demo::Describe(product) << "\n";
        }
        // The flush makes sure the lines reach a pipe or file before the thread blocks
        // indefinitely in sigwait.
        std::cout.flush();
        int received = 0;
        // This blocks until SIGINT, SIGTERM or SIGHUP arrives; received holds which one, but it is
        // not used. Leaving the try block then destroys the market, and main returns 0.
        sigwait(&stopSignals, &received);
    } catch (const std::exception& error) {
        std::cerr << "velmora_demo_market: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
