// The window with the seller's own Chromium installed: pages are read through
// it rather than the built-in engine, and the status line says so. Against
// the demo's 2026 marketplace, whose result pages want a signed-in shopper.
#include <QAbstractButton>
#include <QApplication>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/rank_tabs/status_line.h"
#include "browser/chromium_pipe.h"
#include "browser/engine_environment.h"
#include "demo/demo_market.h"
#include "tests/app/window_fixture.h"
#include "ui/control_names.h"

namespace velmora::app {

class WindowChromiumTest : public QObject {
    Q_OBJECT

  private:
    std::string Status() const { return fixture_->controls->GetText(ui::control::kStatusLine); }

    void Search() {
        auto* button = fixture_->Control<QAbstractButton>(ui::control::kSearchQueryButton);
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!button->isEnabled(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 120000);
    }

    std::unique_ptr<demo::DemoMarket> market_;
    std::unique_ptr<test::WindowFixture> fixture_;

  private slots:
    void initTestCase() {
        const auto chromium = browser::FindChromium();
        if (!chromium) {
            QSKIP("no Chromium or Chrome is installed");
        }
        market_ = std::make_unique<demo::DemoMarket>(0, demo::MarketMode::Today2026);
        setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(market_->Port())).c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        fixture_ = std::make_unique<test::WindowFixture>();
        fixture_->hosts = {};
        fixture_->browserPluginFolder = VELMORA_TEST_BROWSER_PLUGIN_FOLDER;
        fixture_->chromium = chromium;
        fixture_->Open();
        fixture_->window->show();
        ui::Controls& controls = *fixture_->controls;
        controls.SetText(ui::control::kSearchKeywordBox, "手机壳");
        controls.SetChecked(ui::control::kSearchSkuMatchRadio, true);
        controls.SetText(ui::control::kSearchConditionBox, "100012043978");
        controls.SetText(ui::control::kSearchPageBox, "3");
    }

    void cleanupTestCase() {
        fixture_.reset();
        market_.reset();
    }

    // Chromium reads the page, and the built-in engine is never loaded.
    void theBrowserChosenReadsThroughChromiumAndSaysSo() {
        fixture_->window->FollowStatusLink(QString::fromUtf8(kOfferBrowser.data()));
        Search();
        const QString status = QString::fromStdString(Status());
        QVERIFY2(status.startsWith(QStringLiteral("第3页：京东要求登录（由Chromium ")),
                 qPrintable(status));
        QVERIFY(status.endsWith(QStringLiteral("读取）")));
        QVERIFY(fixture_->window->BrowserEngine() == nullptr);
    }

    // Closing the window ends the browser it started: nothing is left holding
    // the seller's profile.
    void closingTheWindowFreesTheProfile() {
        fixture_->window->close();
        fixture_->window.reset();
        QVERIFY(!browser::ProfileHolder(fixture_->DataFolder() / "chromium"));
    }
};

}  // namespace velmora::app

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    velmora::app::WindowChromiumTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_chromium_test.moc"
