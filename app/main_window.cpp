#include "app/main_window.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>

#include "app/browser_engine_loader.h"
#include "app/digit_filter.h"
#include "app/qt_text.h"
#include "app/rank_tabs/category_tab.h"
#include "app/rank_tabs/keyword_tab.h"
#include "app/rank_tabs/status_line.h"
#include "app/result_list.h"
#include "app/tracking_tab/tracked_request.h"
#include "app/tracking_tab/tracking_tab.h"
#include "browser/chromium_pipe.h"
#include "ranking/delivery_area.h"
#include "titles/hot_titles.h"
#include "titles/hot_words.h"
#include "titles/word_tools.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"
#include "web/cookie_jar.h"
#include "web/environment.h"
#include "web/http_client.h"
#include "web/proxy_route.h"

namespace velmora::app {
namespace {

using ui::ControlEntry;
using ui::ControlKind;

// The client area holds the tab control at (0, 3) with a small margin, and
// the status line under it; the frame around it is the window manager's.
constexpr int kClientWidth = ui::kTabControlGeometry.x + ui::kTabControlGeometry.width + 3;
constexpr int kClientHeight =
    ui::kTabControlGeometry.y + ui::kTabControlGeometry.height + 2 + ui::kStatusLineHeight;

constexpr int kDialogFontPixels = 12;

// A tab strip short enough that the controls at the top of each tab stay clear of it.
constexpr int kTabStripHeight = 20;

// Keeps a full-size canvas under a tab page so that controls are placed
// relative to the tab control's corner, wherever the toolkit puts the page.
class CanvasKeeper final : public QObject {
  public:
    CanvasKeeper(QWidget* page, QWidget* canvas, QWidget* tabControl)
        : QObject(page), page_(page), canvas_(canvas), tabControl_(tabControl) {
        page->installEventFilter(this);
        Place();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            Place();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void Place() { canvas_->move(-page_->mapTo(tabControl_, QPoint(0, 0))); }

    QWidget* page_;
    QWidget* canvas_;
    QWidget* tabControl_;
};

QWidget* MakeControl(const ControlEntry& entry, const ui::QueryContext& context, QWidget* parent,
                     DigitFilter* digitFilter) {
    const QString text = ToQ(ui::InitialText(entry, context.Hosts()));
    switch (entry.kind) {
        case ControlKind::Label: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (entry.traits & ui::kStatusLabel) {
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
                label->setIndent(4);
                // Selectable, so a seller can copy what the marketplace said.
                label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            }
            if (entry.traits & ui::kStatusLinks) {
                label->setTextFormat(Qt::RichText);
                label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                label->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                               Qt::LinksAccessibleByKeyboard);
            }
            if (entry.traits & ui::kAnnouncementLabel) {
                label->setWordWrap(true);
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, Qt::red);
                label->setPalette(palette);
            }
            return label;
        }
        case ControlKind::Button:
            return new QPushButton(text, parent);
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(text, parent);
            radio->setChecked((entry.traits & ui::kChecked) != 0);
            return radio;
        }
        case ControlKind::LineEdit:
            return new QLineEdit(text, parent);
        case ControlKind::DigitBox: {
            auto* edit = new QLineEdit(text, parent);
            edit->setAlignment(Qt::AlignCenter);
            edit->installEventFilter(digitFilter);
            return edit;
        }
        case ControlKind::TextBox: {
            auto* edit = new QPlainTextEdit(text, parent);
            edit->setTabChangesFocus(true);
            edit->setVerticalScrollBarPolicy((entry.traits & ui::kVerticalScrollBar)
                                                 ? Qt::ScrollBarAlwaysOn
                                                 : Qt::ScrollBarAlwaysOff);
            if (entry.traits & ui::kHorizontalScrollBar) {
                edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            } else {
                edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            }
            if (entry.traits & ui::kResultHint) {
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Base, Qt::black);
                palette.setColor(QPalette::Text, Qt::white);
                edit->setPalette(palette);
            }
            return edit;
        }
        case ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ControlKind::ResultList:
            return new ResultList(parent);
    }
    return nullptr;
}

}  // namespace

MainWindowServices MakeServices(web::MarketplaceHosts hosts, std::shared_ptr<SettingsFile> settings,
                                std::shared_ptr<CleanerLauncher> cleaner,
                                std::filesystem::path storePath,
                                std::shared_ptr<Preferences> preferences,
                                std::filesystem::path cookieJar) {
    auto controls = std::make_shared<WidgetControls>();
    auto session = std::make_shared<checks::FetchSession>(std::move(hosts));
    // Every fetch watches the program's cancel signal, so closing cuts it off.
    web::HttpClientOptions options;
    options.cancel = &session->Closing();
    // Redirects may move between the configured hosts (the demo's among them).
    options.marketplace = session->Hosts();
    // The cookies the sign-in page keeps; VELMORA_COOKIE_JAR names another.
    if (cookieJar.empty()) {
        cookieJar = web::DefaultCookieJarPath();
    }
    options.cookieJar = cookieJar;
    // One route for the client and, should it be loaded, the browser engine.
    const web::ProxyRoute route = web::ProxyRouteFromEnvironment();
    options.proxy = route;
    session->SetHttpClient(std::make_shared<web::HttpClient>(options));
    auto context = std::make_shared<ui::QueryContext>(controls, std::move(session));
    if (!preferences) {
        preferences = std::make_shared<Preferences>();
    }
    SaveDialogs saveDialogs = SaveDialogs::Native();
    // Through the window contract, like every other message box of the window.
    saveDialogs.showFailure = [weak = std::weak_ptr<WidgetControls>(controls)](
                                  QWidget*, const std::string& text) {
        if (const auto window = weak.lock()) {
            window->MessageBox(ui::kPromptTitle, text, ui::MessageButtons::Ok,
                               ui::MessageIcon::Error);
        }
    };
    MainWindowServices services;
    services.context = std::move(context);
    services.controls = std::move(controls);
    services.settings = std::move(settings);
    services.cleaner = std::move(cleaner);
    services.recorder = std::make_shared<checks::CheckRecorder>(std::move(storePath), &std::cerr);
    services.preferences = std::move(preferences);
    services.saveDialogs = std::move(saveDialogs);
    // The engine's profile and the cookie jar lie in the user's data folder,
    // beside the check store; its proxy is the HTTP client's.
    if (const std::filesystem::path data = web::UserDataFolder(); !data.empty()) {
        services.browserProfile = data / "browser";
        services.chromiumProfile = data / "chromium";
    }
    if (services.preferences->Get(kFetchSection, kBrowserKey, kBrowserChromium) !=
        kBrowserBuiltin) {
        services.chromium = browser::FindChromium();
    }
    services.cookieJar = cookieJar;
    // Read with Qt rather than libcurl, which a window that never fetches does not load.
    const QUrl search(QString::fromStdString(services.context->Hosts().search));
    services.proxy =
        web::ProxyForHost(route, search.scheme().toStdString(), search.host().toStdString());
    return services;
}

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      workers_(services_.context->Session().Closing()) {
    setWindowTitle(ToQ(ui::kMainWindowTitle));
    setFixedSize(kClientWidth, kClientHeight);
    // The control sizes were made for a 12-pixel dialog font; a larger
    // default font would cut off the captions of the narrow labels.
    QFont dialogFont = font();
    dialogFont.setPixelSize(kDialogFontPixels);
    setFont(dialogFont);
    BuildControls();
    AddTrackingTab();
    services_.controls->Attach(this, widgets_);
    ConnectEvents();
    CentreOnScreen();
    OnCreated();
}

MainWindow::~MainWindow() {
    // Never leave a worker able to reach widgets that are about to go.
    services_.controls->BeginClosing();
    workers_.StopAndJoin();
    // The session may outlive this window (a detail window holds it): it lets
    // go of the browser here, so the engine ends with the window, on its thread.
    services_.context->Session().SetBrowserFetcher(nullptr);
}

void MainWindow::BuildControls() {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(ToQ(ui::kTabControlName));
    // On the tab bar alone: a style sheet on the tab control would restyle
    // every control of every tab and slow the first paint.
    tabs_->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { height: %1px; }").arg(kTabStripHeight));
    tabs_->setGeometry(ui::kTabControlGeometry.x, ui::kTabControlGeometry.y,
                       ui::kTabControlGeometry.width, ui::kTabControlGeometry.height);
    widgets_.emplace(std::string(ui::kTabControlName), tabs_);

    auto* digitFilter = new DigitFilter(this);
    std::vector<QWidget*> canvases;
    for (std::string_view caption : ui::kTabCaptions) {
        auto* page = new QWidget();
        auto* canvas = new QWidget(page);
        canvas->resize(ui::kTabControlGeometry.width, ui::kTabControlGeometry.height);
        tabs_->addTab(page, ToQ(caption));
        new CanvasKeeper(page, canvas, tabs_);
        canvases.push_back(canvas);
    }

    std::map<std::pair<int, std::string_view>, QButtonGroup*> radioGroups;
    for (const ControlEntry& entry : ui::MainWindowControls()) {
        const bool belowTabs = entry.tab == ui::kBelowTabs;
        QWidget* parent = belowTabs                ? this
                          : entry.groupBox.empty() ? canvases[static_cast<size_t>(entry.tab)]
                                                   : widgets_.at(std::string(entry.groupBox));
        QWidget* control = MakeControl(entry, *services_.context, parent, digitFilter);
        control->setObjectName(ToQ(entry.name));
        if (entry.fontPixelHeight > 0) {
            QFont font = control->font();
            font.setPixelSize(entry.fontPixelHeight);
            control->setFont(font);
        }
        int width = entry.geometry.width;
        if (auto* label = qobject_cast<QLabel*>(control); label && !label->wordWrap()) {
            // One-line captions never lose their last characters to a font
            // slightly wider than the one the layout was made for.
            width = std::max(width, label->sizeHint().width());
        }
        // Every position counts from the tab control's corner, also under it.
        const QPoint origin =
            belowTabs ? QPoint(ui::kTabControlGeometry.x, ui::kTabControlGeometry.y) : QPoint(0, 0);
        control->setGeometry(origin.x() + entry.geometry.x, origin.y() + entry.geometry.y, width,
                             entry.geometry.height);
        if (entry.kind == ControlKind::RadioButton) {
            QButtonGroup*& group = radioGroups[{entry.tab, entry.groupBox}];
            if (!group) {
                group = new QButtonGroup(this);
            }
            group->addButton(static_cast<QRadioButton*>(control));
        }
        widgets_.emplace(std::string(entry.name), control);
    }
}

// A tab of our own after the four of the control table. It builds itself,
// opens the store and loads the chart only when it is first shown.
void MainWindow::AddTrackingTab() {
    TrackingTabServices tracking;
    tracking.context = services_.context;
    tracking.workers = &workers_;
    tracking.storePath = services_.recorder->StorePath();
    tracking.pluginFolder = QString::fromStdString(services_.chartPluginFolder.string());
    tracking.currentRequest = [this] {
        auto request = ReadTrackedRequest(*services_.controls,
                                          lastRankTab_ == 1 ? ranking::RankSource::CategoryList
                                                            : ranking::RankSource::KeywordSearch);
        if (request) {
            request->area = QueryArea();
        }
        return request;
    };
    tracking.beforeRun = [this] { PrepareFetcher(); };
    // Its export: the records the seller chooses (all, one tracked check, a
    // range of days), saved as the same CSV velmora-check export writes.
    tracking.preferences = services_.preferences;
    tracking.saveDialogs = services_.saveDialogs;
    tracking.chooseRecords = services_.chooseRecords;
    tracking.notify = services_.notify;
    tracking.dailyCheckPlaces = services_.dailyCheckPlaces;
    tracking.statusTab = tabs_->count();
    trackingTab_ = new TrackingTab(std::move(tracking));
    tabs_->addTab(trackingTab_, ToQ(kTrackingTabCaption));
}

void MainWindow::ConnectEvents() {
    using Handler = void (MainWindow::*)();
    // The event table: each button's click and the action it starts.
    static const std::pair<std::string_view, Handler> kClicks[] = {
        {ui::control::kSearchQueryButton, &MainWindow::OnSinglePageKeywordQuery},
        {ui::control::kSearchPageDownButton, &MainWindow::OnKeywordPageDown},
        {ui::control::kSearchPageUpButton, &MainWindow::OnKeywordPageUp},
        {ui::control::kSearchWalkButton, &MainWindow::OnKeywordWalk},
        {ui::control::kSearchStopButton, &MainWindow::OnStopKeywordWalk},
        {ui::control::kSearchCleanerButton, &MainWindow::OnCleaner},
        {ui::control::kCategoryQueryButton, &MainWindow::OnSinglePageCategoryQuery},
        {ui::control::kCategoryPageDownButton, &MainWindow::OnCategoryPageDown},
        {ui::control::kCategoryPageUpButton, &MainWindow::OnCategoryPageUp},
        {ui::control::kCategoryWalkButton, &MainWindow::OnCategoryWalk},
        {ui::control::kCategoryStopButton, &MainWindow::OnStopCategoryWalk},
        {ui::control::kCategoryCleanerButton, &MainWindow::OnCleaner},
        {ui::control::kHotWordQueryButton, &MainWindow::OnHotWords},
        {ui::control::kAddToLibraryButton, &MainWindow::OnAddHotWordsToLibrary},
        {ui::control::kClearLibraryButton, &MainWindow::OnClearWordLibrary},
        {ui::control::kKeywordTitlesButton, &MainWindow::OnKeywordTitles},
        {ui::control::kCategoryTitlesButton, &MainWindow::OnCategoryTitles},
        {ui::control::kCopyKeywordTitlesButton, &MainWindow::OnCopyKeywordTitles},
        {ui::control::kCopyCategoryTitlesButton, &MainWindow::OnCopyCategoryTitles},
        {ui::control::kClearKeywordTitlesButton, &MainWindow::OnClearKeywordTitles},
        {ui::control::kClearCategoryTitlesButton, &MainWindow::OnClearCategoryTitles},
        {ui::control::kClearHistoryButton, &MainWindow::OnClearHistory},
    };
    for (const auto& [name, handler] : kClicks) {
        auto* button = qobject_cast<QPushButton*>(Control(name));
        connect(button, &QPushButton::clicked, this, handler);
    }
    connect(static_cast<ResultList*>(Control(ui::control::kSearchList)), &ResultList::LeftClicked,
            this, &MainWindow::OnKeywordListClicked);
    connect(static_cast<ResultList*>(Control(ui::control::kCategoryList)), &ResultList::LeftClicked,
            this, &MainWindow::OnCategoryListClicked);
    connect(static_cast<ResultList*>(Control(ui::control::kSearchList)),
            &ResultList::ExportRequested, this,
            [this] { ExportList(ui::control::kSearchList, "搜索排名"); });
    connect(static_cast<ResultList*>(Control(ui::control::kCategoryList)),
            &ResultList::ExportRequested, this,
            [this] { ExportList(ui::control::kCategoryList, "类目排名"); });
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::OnTabChanged);
}

void MainWindow::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
}

QWidget* MainWindow::Control(std::string_view name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

void MainWindow::OnCreated() {
    Control(ui::control::kSearchList)->setFocus();
    services_.settings->Restore(*services_.controls);
    services_.controls->SetText(ui::control::kSearchAnnouncement, ui::kAnnouncement);
    ShowStatusLinks(std::nullopt);
    if (auto* links = qobject_cast<QLabel*>(Control(ui::control::kStatusLinks))) {
        connect(links, &QLabel::linkActivated, this, &MainWindow::FollowStatusLink);
    }
    // Once the window is up, not before it: the box has no owner window.
    QTimer::singleShot(0, this, [this] {
        if (!shutDown_) {
            services_.settings->ReportEarlierFailure(*services_.controls);
        }
    });
}

void MainWindow::OnTabChanged() {
    const int index = tabs_->currentIndex();
    if (index == 0 || index == 1) {
        lastRankTab_ = index;
    }
    // The status line tells of the tab in front: a walk that ends on another
    // tab keeps its words for when that tab comes back.
    services_.controls->ShowTabStatus(index);
    services_.controls->SetText(ui::control::kSearchAnnouncement, ui::kAnnouncement);
    services_.controls->SetText(ui::control::kCategoryAnnouncement, ui::kAnnouncement);
}

void MainWindow::OnStopKeywordWalk() {
    StopWalk(kKeywordTab, keywordPageCut_);
}

void MainWindow::OnStopCategoryWalk() {
    StopWalk(kCategoryTab, categoryPageCut_);
}

void MainWindow::StopWalk(const RankTab& tab, const std::shared_ptr<web::CancelSource>& pageCut) {
    (services_.context.get()->*(tab.walkActive)).store(0);
    if (pageCut) {
        QTimer::singleShot(kStopGraceMilliseconds, this, [pageCut] { pageCut->Cancel(); });
    }
}

std::string MainWindow::QueryArea() const {
    // Read at each query, so an area set in the file holds from the next one.
    return ranking::ParseDeliveryArea(services_.preferences->Get(kFetchSection, kAreaKey, ""))
        .value_or(std::string());
}

void MainWindow::OnCleaner() {
    services_.cleaner->Run(*services_.controls);
}

void MainWindow::StartRankQuery(const RankTab& tab, std::optional<ranking::RankRequest> request) {
    // The request is fixed here, at the click: editing a box while the query
    // runs cannot mix two searches.
    if (!request) {
        return;
    }
    request->area = QueryArea();
    PrepareFetcher();
    ArmWalk(*services_.context, tab, *request);
    // Each query has its own cut, so a stop's late cut never reaches the next one.
    auto pageCut = std::make_shared<web::CancelSource>();
    (&tab == &kKeywordTab ? keywordPageCut_ : categoryPageCut_) = pageCut;
    workers_.Start([context = services_.context, recorder = services_.recorder, &tab,
                    request = *std::move(request), pageCut] {
        RunRecordedRankQuery(*context, tab, request, *recorder, pageCut.get());
    });
}

void MainWindow::OnSinglePageKeywordQuery() {
    ReserveKeywordTab(*services_.controls);
    StartRankQuery(kKeywordTab,
                   ReadKeywordRequest(*services_.controls, ranking::RankMode::SinglePage));
}

void MainWindow::OnKeywordWalk() {
    ReserveKeywordTab(*services_.controls);
    StartRankQuery(kKeywordTab, ReadKeywordRequest(*services_.controls, ranking::RankMode::Walk));
}

void MainWindow::OnKeywordPageDown() {
    StepPageDown(*services_.controls, kKeywordTab.pageBox);
}

void MainWindow::OnKeywordPageUp() {
    StepPageUp(*services_.controls, kKeywordTab.pageBox);
}

void MainWindow::OnSinglePageCategoryQuery() {
    ReserveCategoryTab(*services_.controls);
    StartRankQuery(kCategoryTab,
                   ReadCategoryRequest(*services_.controls, ranking::RankMode::SinglePage));
}

void MainWindow::OnCategoryWalk() {
    if (!CategoryWalkMayStart(*services_.controls)) {
        return;
    }
    ReserveCategoryTab(*services_.controls);
    StartRankQuery(kCategoryTab, ReadCategoryRequest(*services_.controls, ranking::RankMode::Walk));
}

void MainWindow::OnCategoryPageDown() {
    StepPageDown(*services_.controls, kCategoryTab.pageBox);
}

void MainWindow::OnCategoryPageUp() {
    StepPageUp(*services_.controls, kCategoryTab.pageBox);
}

void MainWindow::OnHotWords() {
    titles::ReserveHotWords(*services_.controls);
    workers_.Start([context = services_.context] { titles::RunHotWords(*context); });
}

// The title collections leave their buttons enabled: each click appends one
// more whole list.
void MainWindow::OnKeywordTitles() {
    workers_.Start([context = services_.context] { titles::CollectKeywordTitles(*context); });
}

void MainWindow::OnCategoryTitles() {
    workers_.Start([context = services_.context] { titles::CollectCategoryTitles(*context); });
}

void MainWindow::OnAddHotWordsToLibrary() {
    titles::AddHotWordsToLibrary(*services_.controls);
}
void MainWindow::OnClearWordLibrary() {
    titles::ClearBox(*services_.controls, ui::control::kWordLibraryBox);
}
void MainWindow::OnCopyKeywordTitles() {
    titles::CopyBox(*services_.controls, ui::control::kKeywordTitlesBox);
}
void MainWindow::OnCopyCategoryTitles() {
    titles::CopyBox(*services_.controls, ui::control::kCategoryTitlesBox);
}
void MainWindow::OnClearKeywordTitles() {
    titles::ClearBox(*services_.controls, ui::control::kKeywordTitlesBox);
}
void MainWindow::OnClearCategoryTitles() {
    titles::ClearBox(*services_.controls, ui::control::kCategoryTitlesBox);
}

void MainWindow::OnKeywordListClicked() {
    OpenDetailWindow(ui::DetailKind::Keyword, keywordDetail_);
}

void MainWindow::OnCategoryListClicked() {
    OpenDetailWindow(ui::DetailKind::Category, categoryDetail_);
}

void MainWindow::OpenDetailWindow(ui::DetailKind kind, QPointer<DetailWindow>& window) {
    services_.context->detailRowIndex.store(
        services_.controls->SelectedRow(ui::SourceOf(kind).list));
    // An open window keeps the row it was filled with. A closed one may not
    // have been deleted yet, and is never shown again.
    if (window && window->isVisible()) {
        window->BringToFront();
        return;
    }
    window = new DetailWindow(kind, services_.context, this);
    window->show();
}

void MainWindow::OnClearHistory() {
    services_.controls->SetText(ui::control::kHistoryBox, "");
}

void MainWindow::ExportList(std::string_view listName, std::string_view fileNamePrefix) {
    const auto* list = static_cast<ResultList*>(Control(listName));
    if (list->rowCount() == 0) {
        return;
    }
    // Read now: a query running meanwhile may replace the rows while the
    // dialog is open.
    const std::string csv = list->ToCsv();
    const auto rows = static_cast<std::size_t>(list->rowCount());
    const std::string name =
        std::string(fileNamePrefix) + "-" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")).toStdString() +
        ".csv";
    const CsvSaveResult saved =
        SaveCsvWithDialog(this, *services_.preferences, services_.saveDialogs,
                          QStringLiteral("导出为CSV"), name, csv);
    if (saved.state == CsvSaveResult::State::Saved) {
        services_.controls->SetText(ui::control::kStatusLine, ExportedText(rows, saved.path));
    } else if (saved.state == CsvSaveResult::State::Failed) {
        services_.controls->SetText(ui::control::kStatusLine,
                                    "未能导出到 " + saved.path.string() + "：" + saved.reason);
    }
}

void MainWindow::Shutdown(Ending ending) {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    // The boxes still hold their texts here, and the window contract still
    // shows message boxes: a failed save is told before closing starts.
    services_.settings->SaveAtClose(*services_.controls, ending == Ending::WindowClosed);
    services_.controls->BeginClosing();
    workers_.StopAndJoin();
}

bool MainWindow::BrowserChosen() const {
    return services_.preferences->Get(kFetchSection, kFetchEngineKey, kFetchPlain) == kFetchBrowser;
}

void MainWindow::ShowStatusLinks(std::optional<ranking::PageKind> kind) {
    services_.controls->SetText(ui::control::kStatusLinks, OfferLinks(kind, BrowserChosen()));
}

browser::BrowserEngine* MainWindow::EnsureEngine() {
    if (engine_ || !engineProblem_.isEmpty()) {
        return engine_.get();
    }
    const LoadedEngine loaded =
        LoadBrowserEngine(QString::fromStdString(services_.browserPluginFolder.string()));
    if (loaded.factory == nullptr) {
        // Said once; the queries of this session then read pages directly.
        engineProblem_ = loaded.problem;
        services_.controls->MessageBox(ui::kPromptTitle,
                                       engineProblem_.toStdString() + "本次改为直接读取页面。",
                                       ui::MessageButtons::Ok, ui::MessageIcon::Error);
        return nullptr;
    }
    browser::EngineSetup setup;
    setup.profileFolder = services_.browserProfile;
    setup.cookieJar = services_.cookieJar;
    setup.proxy = services_.proxy;
    setup.hosts = services_.context->Hosts();
    setup.cancel = &services_.context->Session().Closing();
    setup.viewHost = this;
    engine_ = ShareOnThisThread(loaded.factory->Create(setup));
    if (const QString problem = engine_->ProfileProblem(); !problem.isEmpty()) {
        // The engine still reads pages; only the sign-in is not kept.
        services_.controls->SetText(
            ui::control::kStatusLine,
            QStringLiteral("浏览器资料无法保存，登录只在本次有效：%1").arg(problem).toStdString());
    }
    return engine_.get();
}

browser::ChromiumFetcher* MainWindow::EnsureChromium() {
    if (!chromium_ && services_.chromium) {
        browser::ChromiumSetup setup;
        setup.executable = *services_.chromium;
        setup.profileFolder = services_.chromiumProfile;
        setup.proxy = services_.proxy;
        setup.hosts = services_.context->Hosts();
        setup.cancel = &services_.context->Session().Closing();
        chromium_ = std::make_shared<browser::ChromiumFetcher>(setup);
    }
    return chromium_.get();
}

void MainWindow::PrepareFetcher() {
    std::shared_ptr<web::PageFetcher> fetcher;
    if (BrowserChosen()) {
        if (EnsureChromium() != nullptr) {
            fetcher = chromium_;
        } else if (EnsureEngine() != nullptr) {
            // A check holding the fetcher holds the whole engine: the fetcher
            // is the engine's part.
            fetcher = std::shared_ptr<web::PageFetcher>(engine_, &engine_->Fetcher());
        }
    }
    services_.context->Session().SetBrowserFetcher(std::move(fetcher));
}

void MainWindow::OpenInChromium(const std::string& page, bool verification) {
    if (EnsureChromium() == nullptr) {
        return;
    }
    services_.controls->SetText(
        ui::control::kStatusLine,
        verification ? "已在 Chromium 中打开验证页面：完成验证后关闭该窗口，然后重新查询"
                     : "已在 Chromium 中打开登录页面：登录后关闭该窗口");
    // The worker holds the fetcher it drives, as a check does. The outcome
    // goes back to the window thread; dropped if the window is gone.
    workers_.Start([this, chromium = chromium_, page] {
        std::string problem;
        const bool opened = chromium->OpenWindow(page, nullptr, &problem);
        QMetaObject::invokeMethod(
            this, [this, opened, problem] { ChromiumWindowEnded(opened, problem); },
            Qt::QueuedConnection);
    });
}

void MainWindow::ChromiumWindowEnded(bool opened, const std::string& problem) {
    if (shutDown_) {
        return;
    }
    if (!opened) {
        services_.controls->SetText(ui::control::kStatusLine, "未能打开 Chromium 窗口：" + problem);
        return;
    }
    if (BrowserChosen()) {
        services_.controls->SetText(ui::control::kStatusLine, "Chromium 窗口已关闭，可以重新查询");
        return;
    }
    // Direct reading has no part in Chromium's sign-in: without this switch
    // the next query would meet the sign-in page again.
    const bool kept = services_.preferences->Set(kFetchSection, kFetchEngineKey, kFetchBrowser);
    std::string status = "Chromium 窗口已关闭，已改用浏览器读取页面，可以重新查询";
    if (!kept) {
        status += "（设置未能保存，只在本次有效）";
    }
    ShowStatusLinks(std::nullopt);
    services_.controls->SetText(ui::control::kStatusLine, status);
}

void MainWindow::FollowStatusLink(const QString& target) {
    const std::string link = target.toStdString();
    const bool verification = link.starts_with(kOfferVerification);
    if (link == kOfferSignIn || verification) {
        // A verification page is passed where a shopper passes it, in the
        // sign-in window on that page; its cookies reach the jar as a
        // sign-in's do, so the next query goes through either way.
        const QUrl page = verification ? QUrl(target.mid(int(kOfferVerification.size())))
                                       : QUrl(QString::fromUtf8(kSignInPage));
        const bool web = page.isValid() && (page.scheme() == QStringLiteral("http") ||
                                            page.scheme() == QStringLiteral("https"));
        if (!web) {
            return;
        }
        if (services_.chromium) {
            OpenInChromium(page.toString().toStdString(), verification);
            return;
        }
        if (browser::BrowserEngine* engine = EnsureEngine()) {
            QWidget* signIn = engine->CreateSignInWindow(this, page);
            signIn->show();
            signIn->raise();
            signIn->activateWindow();
            if (verification) {
                services_.controls->SetText(ui::control::kStatusLine,
                                            "请在打开的窗口中完成验证，然后重新查询");
            }
        }
        return;
    }
    if (link != kOfferBrowser && link != kOfferPlain) {
        return;
    }
    const bool browser = link == kOfferBrowser;
    const bool kept = services_.preferences->Set(kFetchSection, kFetchEngineKey,
                                                 browser ? kFetchBrowser : kFetchPlain);
    std::string status = browser ? "已改用浏览器读取页面，请重新查询" : "已改回直接读取页面";
    if (!kept) {
        status += "（设置未能保存，只在本次有效）";
    }
    ShowStatusLinks(std::nullopt);
    services_.controls->SetText(ui::control::kStatusLine, status);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    Shutdown();
    event->accept();
}

}  // namespace velmora::app
