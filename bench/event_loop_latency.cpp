// How late the window's event loop answers while a keyword walk and a hot-word
// query run: a 5 ms timer's lateness over a few seconds, as percentiles.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "bench/sample_pages.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/replies.h"
#include "ui/control_names.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    using namespace velmora;

    testing::FakeMarketplace market;
    market.Serve("/Search", testing::Encoded(testing::HtmlReply(bench::MarketplacePage(30, 0)),
                                             testing::Coding::Gzip));
    testing::HttpReply slowWords = testing::HtmlReply(testing::SuggestionReply({{"5", "壳"}}));
    slowWords.delivery = testing::Delivery::Drip;
    slowWords.dripInterval = std::chrono::milliseconds(10);
    market.Serve("/", slowWords);
    market.Serve("/relationalSearch", testing::HtmlReply("甲*乙"));

    const QString home = QDir::tempPath() + "/velmora-latency-bench";
    // No sign-in of the user's own goes out to the fake marketplace.
    setenv("VELMORA_COOKIE_JAR", (home + "/cookies.txt").toUtf8().constData(), 1);
    web::MarketplaceHosts hosts{market.BaseUrl(), market.BaseUrl(), market.BaseUrl(),
                                market.BaseUrl(), market.BaseUrl()};
    app::MainWindow window(
        app::MakeServices(hosts, std::make_shared<app::SettingsFile>(home.toStdString()),
                          std::make_shared<app::CleanerLauncher>(home.toStdString(),
                                                                 std::span<const unsigned char>()),
                          std::filesystem::path(home.toStdString()) / "checks.sqlite3"));
    window.Context()->Session().SetPause([](int64_t) { return true; });  // the walk runs flat out
    window.show();
    window.Context()->Window().SetText(ui::control::kSearchKeywordBox, "手机壳");
    window.Context()->Window().SetText(ui::control::kSearchConditionBox, "不在页上");
    window.Context()->Window().SetText(ui::control::kHotWordQueryBox, "手机壳");

    std::vector<double> lateness;
    QElapsedTimer clock;
    constexpr int kIntervalMs = 5;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    qint64 expected = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(static_cast<double>(std::max<qint64>(0, now - expected)) / 1e6);
        expected = now + kIntervalMs * 1000000LL;
        // Keep both queries running for the whole measurement.
        for (const std::string_view button :
             {ui::control::kSearchWalkButton, ui::control::kHotWordQueryButton}) {
            auto* b = qobject_cast<QAbstractButton*>(window.Control(button));
            if (b->isEnabled()) {
                b->click();
            }
        }
    });
    QTimer::singleShot(5000, &app, [&] { app.quit(); });
    clock.start();
    expected = kIntervalMs * 1000000LL;
    ticker.start(kIntervalMs);
    QApplication::exec();
    window.Shutdown();

    std::sort(lateness.begin(), lateness.end());
    auto at = [&](double q) {
        return lateness.empty() ? 0.0 : lateness[static_cast<size_t>(q * (lateness.size() - 1))];
    };
    std::printf("EventLoopLatency samples=%zu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f requests=%zu\n",
                lateness.size(), at(0.5), at(0.99), lateness.empty() ? 0.0 : lateness.back(),
                market.Requests().size());
    return 0;
}
