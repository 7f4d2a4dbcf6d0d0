// The whole way a seller goes against a marketplace that wants shoppers
// signed in and builds its results by script (the demo's 2026 mode): the
// window's search is first offered sign-in; the "登录京东" window signs in and
// the cookies reach the jar; through the engine the same search then finds
// the product at its page and position, with the ads marked. One engine, the
// real plugin, loaded by the window.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "app/main_window.h"
#include "app/rank_tabs/rank_tab.h"
#include "app/rank_tabs/status_line.h"
#include "browser/engine_environment.h"
#include "demo/demo_market.h"
#include "tests/app/window_fixture.h"
#include "ui/control_names.h"

namespace velmora::app {

class WindowSignInTest : public QObject {
    Q_OBJECT

  private:
    std::string Status() const { return fixture_->controls->GetText(ui::control::kStatusLine); }
    std::string Links() const { return fixture_->controls->GetText(ui::control::kStatusLinks); }

    void Search() {
        auto* button = fixture_->Control<QAbstractButton>(ui::control::kSearchQueryButton);
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!button->isEnabled(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 120000);
    }

    std::string Jar() const {
        std::ifstream in(fixture_->CookieJar(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::unique_ptr<demo::DemoMarket> market_;
    std::unique_ptr<test::WindowFixture> fixture_;

  private slots:
    void initTestCase() {
        market_ = std::make_unique<demo::DemoMarket>(0, demo::MarketMode::Today2026);
        const std::string proxy = "http://127.0.0.1:" + std::to_string(market_->Port());
        // The window's one route, for both its HTTP client and the engine.
        setenv("http_proxy", proxy.c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        fixture_ = std::make_unique<test::WindowFixture>();
        fixture_->hosts = {};
        fixture_->browserPluginFolder = VELMORA_TEST_BROWSER_PLUGIN_FOLDER;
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

    void aPlainSearchIsAnsweredWithTheSignInPageAndOffersSigningIn() {
        Search();
        QCOMPARE(QString::fromStdString(Status()), QStringLiteral("第3页：京东要求登录"));
        QVERIFY(Links().find("<b><a href=\"sign-in\">") != std::string::npos);
        QVERIFY(Links().find("href=\"browser\"") != std::string::npos);
        QVERIFY(fixture_->window->BrowserEngine() == nullptr);
    }

    void signingInInTheWindowPutsTheSessionInTheJar() {
        fixture_->window->FollowStatusLink(QString::fromUtf8(kOfferSignIn.data()));
        QVERIFY(fixture_->window->BrowserEngine() != nullptr);
        QWidget* signIn = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowTitle() == QStringLiteral("登录京东")) {
                signIn = widget;
            }
        }
        QVERIFY(signIn);
        auto* view = signIn->findChild<QWebEngineView*>();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == QStringLiteral("/new/login.aspx"), 30000);
        // As a seller would: a name, a password, the button.
        // Shared with the answers: one still pending when the page goes is
        // answered from its destructor, after this function has returned.
        auto sent = std::make_shared<bool>(false);
        for (int attempt = 0; attempt < 100 && !*sent; ++attempt) {
            QTest::qWait(100);
            view->page()->runJavaScript(
                "(function () { var f = document.querySelector('form');"
                "  if (!f || !f.querySelector('[name=nloginpwd]')) return false;"
                "  f.querySelector('[name=loginname]').value = 'seller';"
                "  f.querySelector('[name=nloginpwd]').value = 'secret';"
                "  f.submit(); return true; })()",
                [sent](const QVariant& done) { *sent = *sent || done.toBool(); });
        }
        QVERIFY(*sent);
        QTRY_VERIFY_WITH_TIMEOUT(Jar().find("\tthor\t") != std::string::npos, 30000);
        signIn->close();
    }

    void throughTheEngineTheSearchFindsTheProductWithItsAdsMarked() {
        fixture_->window->FollowStatusLink(QString::fromUtf8(kOfferBrowser.data()));
        QVERIFY(fixture_->window->BrowserChosen());
        // The marketplace's pace: the last top-level load was the sign-in's return.
        QTest::qWait(1200);
        Search();
        QCOMPARE(QString::fromStdString(fixture_->controls->GetText(ui::control::kSearchHintBox)),
                 QStringLiteral("在第3页的5位,单击查排名"));
        QCOMPARE(fixture_->controls->RowCount(ui::control::kSearchList), 60);
        QVERIFY(Status().starts_with("第3页：60件商品，其中"));
        QVERIFY(Status().find("件广告") != std::string::npos);
        QVERIFY(Links().find("href=\"plain\"") != std::string::npos);
    }

    // A risk decision: the marketplace shows its verification page, which the
    // status line names and offers to open.
    void aVerificationPageIsReportedAsSuchNeverAsNotFound() {
        fixture_->controls->SetText(ui::control::kSearchKeywordBox, "验证");
        QTest::qWait(1200);
        Search();
        QCOMPARE(QString::fromStdString(Status()),
                 QStringLiteral("第3页：出现安全验证页面（由内置浏览器读取）"));
        QCOMPARE(fixture_->controls->GetText(ui::control::kSearchHintBox),
                 std::string(kNoProductMessage));
    }

    // The seller passes it where a shopper would: the link opens the page in
    // the sign-in window, the seller follows its check, and the query then
    // runs through.
    void aVerificationPageOpensInTheSignInWindowAndCanBePassed() {
        const std::string links = Links();
        const std::string prefix = "href=\"" + std::string(kOfferVerification);
        const std::size_t at = links.find(prefix);
        QVERIFY2(at != std::string::npos, links.c_str());
        const std::size_t begin = at + std::string("href=\"").size();
        const std::string target = links.substr(begin, links.find('"', begin) - begin);
        QVERIFY(links.find("打开验证页面") != std::string::npos);
        QTest::qWait(1200);
        fixture_->window->FollowStatusLink(QString::fromStdString(target).replace("&amp;", "&"));
        QCOMPARE(QString::fromStdString(Status()),
                 QStringLiteral("请在打开的窗口中完成验证，然后重新查询"));
        QWidget* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowTitle() == QStringLiteral("登录京东")) {
                window = widget;
            }
        }
        QVERIFY(window);
        auto* view = window->findChild<QWebEngineView*>();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == QStringLiteral("/Search"), 30000);
        // As a seller would: the page's own check.
        auto passed = std::make_shared<bool>(false);  // as `sent` above
        for (int attempt = 0; attempt < 100 && !*passed; ++attempt) {
            QTest::qWait(100);
            view->page()->runJavaScript(
                "(function () { var a = document.querySelector('a[href*=\"verify/pass\"]');"
                "  if (!a) return false; a.click(); return true; })()",
                [passed](const QVariant& done) { *passed = *passed || done.toBool(); });
        }
        QVERIFY(*passed);
        QTRY_VERIFY_WITH_TIMEOUT(view->url().path() == QStringLiteral("/Search"), 30000);
        window->close();
        QTest::qWait(1200);
        Search();
        QCOMPARE(QString::fromStdString(fixture_->controls->GetText(ui::control::kSearchHintBox)),
                 QStringLiteral("在第3页的5位,单击查排名"));
    }

    // The engine's view is no window of its own: once the seller's window is
    // closed no window is left shown, which is when the program quits.
    void closingTheWindowLeavesNoWindowShownWithTheEngineLoaded() {
        QVERIFY(fixture_->window->BrowserEngine() != nullptr);
        fixture_->window->close();
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                for (QWindow* window : QGuiApplication::topLevelWindows()) {
                    if (window->isVisible()) {
                        return false;
                    }
                }
                return true;
            }(),
            10000);
    }
};

}  // namespace velmora::app

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    velmora::browser::AddChromiumSwitches(
        "--disable-gpu --disable-dev-shm-usage --disable-background-networking");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    velmora::app::WindowSignInTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_sign_in_test.moc"
