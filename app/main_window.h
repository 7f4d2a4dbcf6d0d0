// The main window: four tabs with every control of the control table, the
// handlers of their events, and the orderly end of the program.
#pragma once

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cleaner_launcher.h"
#include "app/csv_save.h"
#include "app/detail_window.h"
#include "app/preferences.h"
#include "app/rank_tabs/rank_tab.h"
#include "app/settings_file.h"
#include "app/tracking_tab/daily_check.h"
#include "app/widget_controls.h"
#include "app/worker_launcher.h"
#include "browser/browser_engine.h"
#include "browser/chromium_fetcher.h"
#include "ranking/page_value.h"
#include "ui/query_context.h"

class QTabWidget;

namespace velmora::app {
class TrackingTab;
}

namespace velmora::app {

// Where the "登录京东" window opens: over http, which the marketplace sends
// on to its secure page.
inline constexpr char kSignInPage[] = "http://passport.jd.com/new/login.aspx";

struct MainWindowServices {
    std::shared_ptr<ui::QueryContext> context;
    // The same object the context holds as its window contract.
    std::shared_ptr<WidgetControls> controls;
    std::shared_ptr<SettingsFile> settings;
    std::shared_ptr<CleanerLauncher> cleaner;
    // Records every completed rank query; opens the store at the first.
    std::shared_ptr<checks::CheckRecorder> recorder;
    // The program's own preferences (velmora.ini), never the settings file.
    std::shared_ptr<Preferences> preferences;
    // The save dialog of an export; a failed save is told through `controls`.
    SaveDialogs saveDialogs;
    // Where the rank chart plugin lies; empty: beside the program.
    std::filesystem::path chartPluginFolder;
    // Where the browser engine plugin lies; empty: beside the program.
    std::filesystem::path browserPluginFolder;
    // The signed-in browser profile and our copy of its cookies, which the
    // HTTP client reads too; empty: the engine keeps nothing.
    std::filesystem::path browserProfile;
    std::filesystem::path cookieJar;
    // The seller's own Chromium or Chrome, which reads pages instead of the
    // built-in engine where one is installed, and its persistent profile.
    std::optional<std::filesystem::path> chromium;
    std::filesystem::path chromiumProfile;
    // The proxy both the HTTP client and the engine go through; none: direct.
    std::optional<std::string> proxy;
    // Which records the tracking tab's export saves, given the tracked checks'
    // names and the one selected; nothing when the seller cancels. Empty: the
    // window's own dialog.
    std::function<std::optional<tracking::RecordFilter>(const std::vector<std::string>& names,
                                                        const std::string& selected)>
        chooseRecords;
    // A run's alerts outside the window; empty: the desktop's own way.
    std::function<void(const QString& title, const QString& body)> notify;
    // Where "每天自动检查…" writes its timer; empty: the seller's config folder.
    std::optional<DailyCheckPlaces> dailyCheckPlaces;
};

// Makes the context, with the program's HTTP client (sending the cookies of
// the jar DefaultCookieJarPath names), the window contract that a main window
// is built with, and the recorder into the store at `storePath`. Without
// `preferences` they are kept for this session only; `cookieJar`, when given,
// is the jar instead of the one DefaultCookieJarPath names.
MainWindowServices MakeServices(web::MarketplaceHosts hosts, std::shared_ptr<SettingsFile> settings,
                                std::shared_ptr<CleanerLauncher> cleaner,
                                std::filesystem::path storePath,
                                std::shared_ptr<Preferences> preferences = nullptr,
                                std::filesystem::path cookieJar = {});

class MainWindow final : public QWidget {
    Q_OBJECT

  public:
    explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // A control by its name, or null.
    QWidget* Control(std::string_view name) const;
    const std::shared_ptr<ui::QueryContext>& Context() const { return services_.context; }
    WorkerLauncher& Workers() { return workers_; }
    TrackingTab* Tracking() const { return trackingTab_; }
    // The browser engine, once a seller used it; null before.
    browser::BrowserEngine* BrowserEngine() const { return engine_.get(); }
    // Whether the seller chose to fetch through the browser engine (velmora.ini).
    bool BrowserChosen() const;
    // What a click on a status-line link does: "sign-in", "browser", "plain".
    void FollowStatusLink(const QString& target);
    // Chromium's own window (sign-in or verification) was closed, or could
    // not be opened (`problem` says why). What the seller did there lives in
    // Chromium's profile alone, so pages are read through Chromium from then on.
    void ChromiumWindowEnded(bool opened, const std::string& problem);
    // Why the latest rank query was not recorded; nothing when it was.
    std::optional<tracking::StoreStatus> LastRecordProblem() const {
        return services_.recorder->LastRecordProblem();
    }

    enum class Ending {
        WindowClosed,
        // The program quits without its window being closed (the desktop
        // session ends): there is no one to show a message box to.
        SessionEnds,
    };

    // Saves the settings, then releases and stops every worker. Runs once:
    // when the window closes, or when the program quits without closing it.
    void Shutdown(Ending ending = Ending::WindowClosed);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void AddTrackingTab();
    void ConnectEvents();
    void CentreOnScreen();

    // Handlers of the event table.
    void OnCreated();
    void OnTabChanged();
    void OnStopKeywordWalk();
    void OnStopCategoryWalk();
    void OnCleaner();
    // The delivery area the preferences name for the window's queries.
    std::string QueryArea() const;
    // The query buttons read their tab into a request and start a worker.
    void OnSinglePageKeywordQuery();
    void OnKeywordPageDown();
    void OnKeywordPageUp();
    void OnKeywordWalk();
    void OnKeywordListClicked();
    void OnSinglePageCategoryQuery();
    void OnCategoryPageDown();
    void OnCategoryPageUp();
    void OnCategoryWalk();
    void OnCategoryListClicked();
    void OnHotWords();
    void OnAddHotWordsToLibrary();
    void OnClearWordLibrary();
    void OnKeywordTitles();
    void OnCategoryTitles();
    void OnCopyKeywordTitles();
    void OnCopyCategoryTitles();
    void OnClearKeywordTitles();
    void OnClearCategoryTitles();
    void OnClearHistory();
    // A result list's rows saved as CSV, from the list's context menu.
    void ExportList(std::string_view list, std::string_view fileNamePrefix);
    void StartRankQuery(const RankTab& tab, std::optional<ranking::RankRequest> request);
    // The seller's stop of a tab's walk: the page under way may finish for a
    // short grace, then it is cut off.
    void StopWalk(const RankTab& tab, const std::shared_ptr<web::CancelSource>& pageCut);
    // Loads the engine plugin and starts the engine, once; null and a reason
    // in the status line when it cannot.
    browser::BrowserEngine* EnsureEngine();
    // The seller's Chromium as the engine, made once; null without one.
    browser::ChromiumFetcher* EnsureChromium();
    // Shows the page in Chromium's own window, from a worker, since that
    // waits until the seller closes it.
    void OpenInChromium(const std::string& page, bool verification);
    // Before every query: the engine's fetcher when the seller chose it.
    void PrepareFetcher();
    void ShowStatusLinks(std::optional<ranking::PageKind> kind);
    void OpenDetailWindow(ui::DetailKind kind, QPointer<DetailWindow>& window);

    MainWindowServices services_;
    WorkerLauncher workers_;
    WidgetControls::WidgetMap widgets_;
    QTabWidget* tabs_ = nullptr;
    TrackingTab* trackingTab_ = nullptr;
    // The rank tab (0 search, 1 category) the seller used last: "添加" on the
    // tracking tab saves its request.
    int lastRankTab_ = 0;
    // Each detail window exists at most once; they have no owner and may
    // outlive this window.
    QPointer<DetailWindow> keywordDetail_;
    QPointer<DetailWindow> categoryDetail_;
    bool shutDown_ = false;
    // Cuts off the page under way of each tab's latest walk, a grace after
    // the seller's stop; window thread only.
    std::shared_ptr<web::CancelSource> keywordPageCut_;
    std::shared_ptr<web::CancelSource> categoryPageCut_;
    // Why the engine could not start, so it is not tried again at every query.
    QString engineProblem_;
    // Shared with the fetch session and the checks under way, which hold the
    // engine through its fetcher; the window lets go of both after its
    // workers are joined (the destructor's body) and before its children, so
    // the engine ends there, on the window thread, as Qt WebEngine must.
    std::shared_ptr<browser::BrowserEngine> engine_;
    std::shared_ptr<browser::ChromiumFetcher> chromium_;
};

}  // namespace velmora::app
