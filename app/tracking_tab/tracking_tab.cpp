/*
 * Runs the tracking tab: a list of tracked checks, a chart of the selected one, buttons that
 * change the checks, run them all or export their records, and the daily-check setting. Every
 * store read or write goes through PostStore to the StoreWriter's worker, and its reply returns
 * through storeChannel_ to run on the window thread. BeginWrite and EndWrite bracket each write,
 * so only one is pending and the edit buttons stay grey meanwhile. A run of all checks gets its
 * own RunChannel, whose callbacks post progress, results and the end to the On* handlers. The
 * widgets are built on the first show, and the chart plugin loads one event-loop turn later.
 */
#include "app/tracking_tab/tracking_tab.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <utility>

#include "app/area_box.h"
#include "app/desktop_notice.h"
#include "app/export_records_dialog.h"
#include "app/qt_text.h"
#include "app/tracking_tab/alerts_dialog.h"
#include "app/tracking_tab/chart_loader.h"
#include "app/tracking_tab/competitors_dialog.h"
#include "app/tracking_tab/request_dialog.h"
#include "app/tracking_tab/tracked_request.h"
#include "app/tracking_tab/tracking_texts.h"
#include "app/window_mailbox.h"
#include "tracking/chart_model.h"
#include "tracking/history_import.h"
#include "ui/control_names.h"

namespace velmora::app {
namespace {

// Column order of the list. kColumnCount sizes the header and bounds the per-row loops in
// ShowLoaded.
enum Column { kName, kOutcome, kPlace, kRank, kChange, kChecked, kColumnCount };

// Starting height in pixels of the list in the splitter; the chart gets the rest.
constexpr int kListHeight = 96;
// How often the tab asks whether another program wrote to the store.
constexpr int kStoreWatchMs = 2000;

// Strips only space, tab, CR and LF from both ends. Any other byte stays. A name made only of
// those four characters comes back empty, and OnAdd and OnRename refuse it.
std::string Trimmed(std::string text) {
    const auto blank = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    std::size_t start = 0;
    while (start < text.size() && blank(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    return text.substr(start);
}

// Gives nullopt only when the dialog is cancelled. An accepted empty text comes back as an empty
// string for the caller to judge.
std::optional<std::string> AskNameInDialog(QWidget* parent, const QString& prompt,
                                           const QString& initial) {
    bool accepted = false;
    const QString name = QInputDialog::getText(parent, QStringLiteral("排名跟踪"), prompt,
                                               QLineEdit::Normal, initial, &accepted);
    if (!accepted) {
        return std::nullopt;
    }
    return name.toStdString();
}

}  // namespace

// What the run's worker holds of the tab: a way to reach it on the window
// thread while it exists, and the run's stop.
struct TrackingTab::RunChannel {
    // The mailbox is held by shared_ptr, so each worker callback that copies the channel keeps it
    // alive even after the tab is gone.
    explicit RunChannel(TrackingTab* owner)
        : tab(owner), mailbox(std::make_shared<WindowMailbox>(owner)) {}

    // Queues `action` for the tab on the window thread; dropped once the tab is gone.
    void Post(std::function<void(TrackingTab&)> action) {
        // Captures the raw tab pointer. The destructor forgets every channel, and per Post's own
        // comment a forgotten mailbox drops the action instead of reaching a destroyed tab.
        mailbox->Post([target = tab, action = std::move(action)] { action(*target); });
    }

    void Forget() { mailbox->Forget(); }

    TrackingTab* const tab;
    const std::shared_ptr<WindowMailbox> mailbox;
    // Written on the window thread by OnStop and read on the worker by the session's stop check
    // and the run's should-stop test, so it is atomic.
    std::atomic<bool> stop{false};
};

// Sets up only services and the default dialogs: no widget exists until the first showEvent, so
// nothing here may touch list_ or the buttons. Missing daily-check places and preferences get
// defaults, because later code dereferences both without checking.
TrackingTab::TrackingTab(TrackingTabServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      storeChannel_(std::make_shared<RunChannel>(this)) {
    setObjectName(QStringLiteral("trackingTab"));
    dialogs_.askName = [this](const QString& prompt, const QString& initial) {
        return AskNameInDialog(this, prompt, initial);
    };
    dialogs_.editRequest = [this](const ranking::RankRequest& request) {
        return RequestDialog::Edit(request, services_.context->Hosts().list, this);
    };
    dialogs_.editAlerts = [this](const std::string& name, const tracking::AlertRules& rules) {
        return AlertsDialog::Edit(ToQ(name), rules, this);
    };
    dialogs_.chooseDailyCheck = [this](const DailyCheckState& state, const QString& lastRun) {
        return DailyCheckDialog::Ask(state, lastRun, this);
    };
    dialogs_.chooseCompetitors = [this](const tracking::TrackedCheck& check,
                                        const tracking::CompetitorView& view) {
        return CompetitorsDialog::Ask(ToQ(check.name), view, check.competitors, this);
    };
    if (!services_.dailyCheckPlaces) {
        services_.dailyCheckPlaces = DefaultDailyCheckPlaces();
    }
    if (!services_.preferences) {
        services_.preferences = std::make_shared<Preferences>();
    }
}

// Forgets the run and store channels so that replies posted by workers from now on are dropped. An
// export under way is cancelled and forgotten as well.
TrackingTab::~TrackingTab() {
    if (channel_) {
        channel_->Forget();
    }
    storeChannel_->Forget();
    if (exportRun_) {
        exportRun_->Cancel();
        exportRun_->Forget();
    }
}

// Replaces only the hooks that are set, so a caller can swap one dialog, such as askName, and keep
// the others.
void TrackingTab::SetDialogs(TrackingDialogs dialogs) {
    if (dialogs.askName) {
        dialogs_.askName = std::move(dialogs.askName);
    }
    if (dialogs.editRequest) {
        dialogs_.editRequest = std::move(dialogs.editRequest);
    }
    if (dialogs.editAlerts) {
        dialogs_.editAlerts = std::move(dialogs.editAlerts);
    }
    if (dialogs.chooseDailyCheck) {
        dialogs_.chooseDailyCheck = std::move(dialogs.chooseDailyCheck);
    }
    if (dialogs.chooseCompetitors) {
        dialogs_.chooseCompetitors = std::move(dialogs.chooseCompetitors);
    }
}

// Build runs once, on the first show; built_ also lets UpdateButtons tell whether the widgets
// exist yet.
void TrackingTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!built_) {
        built_ = true;
        Build();
    }
}

void TrackingTab::Build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(this);
    outer->addWidget(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(4);

    storeNote_ = new QLabel(page);
    storeNote_->setObjectName(QStringLiteral("trackingStoreNote"));
    storeNote_->setWordWrap(true);
    storeNote_->setTextFormat(Qt::PlainText);
    storeNote_->setStyleSheet(QStringLiteral("color: #b00020;"));
    layout->addWidget(storeNote_);

    auto* buttons = new QHBoxLayout();
    // What a seller does now and then (import, export) sits in the row
    // below the chart: the window keeps its width, and one row of all the
    // buttons would overlap.
    auto* lower = new QHBoxLayout();
    // Each button gets its object name and a fixed width of its text plus 24 pixels, at least 48.
    // It joins the upper row unless another row is given.
    auto button = [&](const char* name, const QString& text, void (TrackingTab::*handler)(),
                      QHBoxLayout* row = nullptr) {
        auto* b = new QPushButton(text, page);
        b->setObjectName(QString::fromLatin1(name));
        // As wide as its words: eleven buttons share the fixed window's width,
        // and the style's wide minimum would cut the longest off.
        b->setFixedWidth(std::max(48, b->fontMetrics().horizontalAdvance(text) + 24));
        connect(b, &QPushButton::clicked, this, handler);
        (row != nullptr ? row : buttons)->addWidget(b);
        return b;
    };
    add_ = button("trackingAdd", QStringLiteral("添加"), &TrackingTab::OnAdd);
    add_->setToolTip(
        QStringLiteral("把最近使用的查询页（搜索查询或类目查询）上的条件保存为一项跟踪"));
    edit_ = button("trackingEdit", QStringLiteral("修改"), &TrackingTab::OnEdit);
    rename_ = button("trackingRename", QStringLiteral("重命名"), &TrackingTab::OnRename);
    remove_ = button("trackingRemove", QStringLiteral("删除"), &TrackingTab::OnRemove);
    alerts_ = button("trackingAlerts", QStringLiteral("提醒…"), &TrackingTab::OnAlerts);
    alerts_->setToolTip(QStringLiteral("排名下降、跌出前几页或连续检查失败时提醒"));
    competitors_ =
        button("trackingCompetitors", QStringLiteral("竞争对手…"), &TrackingTab::OnCompetitors);
    competitors_->setToolTip(
        QStringLiteral("最近一次检查中排在自己前面的商品、它们的升降，并选出画在图上的商品"));
    buttons->addSpacing(4);
    runAll_ = button("trackingRunAll", QStringLiteral("全部检查"), &TrackingTab::OnRunAll);
    stop_ = button("trackingStop", QStringLiteral("停止"), &TrackingTab::OnStop);
    import_ =
        button("trackingImport", QStringLiteral("从历史排名导入"), &TrackingTab::OnImport, lower);
    import_->setToolTip(QStringLiteral("把“历史记录”页里的排名记录加入图表；历史记录本身不会改变"));
    export_ =
        button("trackingExport", QStringLiteral("导出CSV…"), &TrackingTab::OnExportCsv, lower);
    export_->setToolTip(QStringLiteral("把选中跟踪的检查记录保存为CSV文件"));
    cancelExport_ =
        button("trackingExportCancel", QStringLiteral("取消"), &TrackingTab::OnCancelExport, lower);
    cancelExport_->setToolTip(QStringLiteral("停止导出，不保存文件"));
    cancelExport_->hide();
    buttons->addStretch();
    // One-off queries of the same request are the seller's own look, not
    // the tracked series: shown only when asked.
    manual_ = new QCheckBox(QStringLiteral("包括手动查询"), page);
    manual_->setObjectName(QStringLiteral("trackingIncludeManual"));
    manual_->setToolTip(
        QStringLiteral("列表和图表也算上在搜索查询、类目查询页或用 velmora-check "
                       "单独做的同一查询"));
    // The list and the chart both filter on runsOnly, so toggling reloads both.
    connect(manual_, &QCheckBox::toggled, this, [this] {
        Refresh();
        ShowChart();
    });
    buttons->addWidget(manual_);
    // The window keeps its size; a long history reads better larger.
    enlarge_ =
        button("trackingChartEnlarge", QStringLiteral("放大"), &TrackingTab::OpenEnlargedChart);
    enlarge_->setToolTip(QStringLiteral("在可以调整大小的窗口中查看排名图表"));
    // Enabled by LoadChart only when a chart factory was found.
    enlarge_->setEnabled(false);
    layout->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Vertical, page);
    list_ = new QTreeWidget(splitter);
    list_->setObjectName(QStringLiteral("trackingList"));
    list_->setColumnCount(kColumnCount);
    list_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("最近结果"),
                            QStringLiteral("页码位置"), QStringLiteral("总排名"),
                            QStringLiteral("变化"), QStringLiteral("最近检查")});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAlternatingRowColors(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumHeight(80);
    list_->header()->setStretchLastSection(false);
    list_->setColumnWidth(kName, 150);
    list_->setColumnWidth(kOutcome, 200);
    list_->setColumnWidth(kPlace, 110);
    list_->setColumnWidth(kRank, 60);
    list_->setColumnWidth(kChange, 60);
    list_->setColumnWidth(kChecked, 120);
    // A new selection changes which edit buttons apply and which chart is read.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateButtons();
        ShowChart();
    });
    auto* chartArea = new QWidget(splitter);
    auto* chartLayout = new QVBoxLayout(chartArea);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(list_);
    splitter->addWidget(chartArea);
    // The list starts at 96 pixels and the chart at 400. Only the chart grows with the window, and
    // neither part can be collapsed to nothing.
    splitter->setSizes({kListHeight, 400});
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    auto* progressRow = new QHBoxLayout();
    progress_ = new QProgressBar(page);
    progress_->setObjectName(QStringLiteral("trackingProgress"));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%v/%m"));
    progress_->setMaximumWidth(160);
    // Shown from the first run or export on; an idle "0/1" would mean
    // nothing. Its room is kept meanwhile: showing it must not lay out the
    // tab again, which would redraw a chart of years of checks.
    QSizePolicy keepRoom = progress_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keepRoom);
    progress_->hide();
    progressText_ = new QLabel(page);
    progressText_->setObjectName(QStringLiteral("trackingProgressText"));
    progressText_->setTextFormat(Qt::PlainText);
    progressRow->addWidget(progress_);
    progressRow->addWidget(progressText_, 1);
    daily_ = new QPushButton(QStringLiteral("每天自动检查…"), page);
    daily_->setObjectName(QStringLiteral("trackingDailyCheck"));
    daily_->setToolTip(
        QStringLiteral("每天在设定的时间自动运行全部跟踪检查（systemd 定时器或 crontab）"));
    connect(daily_, &QPushButton::clicked, this, &TrackingTab::OnDailyCheck);
    progressRow->addLayout(lower);
    progressRow->addWidget(daily_);
    layout->addLayout(progressRow);

    note_ = new QLabel(page);
    note_->setObjectName(QStringLiteral("trackingNote"));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    layout->addWidget(note_);

    // Loading the chart library is the slowest step of opening the tab: a
    // turn of the event loop of its own, after the tab is laid out.
    QMetaObject::invokeMethod(
        this,
        [this, chartLayout] {
            // Runs after Build has returned. ShowChart does nothing while chart_ is null, so the
            // selection made by the first load is drawn by the ShowChart call that follows.
            LoadChart(chartLayout);
            chartLoaded_ = true;
            ShowChart();
        },
        Qt::QueuedConnection);
    // The store is opened and read on a worker; the list fills when it answers.
    if (services_.storePath.empty()) {
        // Without a store path no writer is made: store_ stays null and PostStore drops every job.
        // storeKnown_ is set here because no load will ever set it.
        storeKnown_ = true;
        storeNote_->setText(ToQ(
            StoreProblemText({tracking::StoreProblem::CannotOpen, "没有数据文件夹：HOME 未设置"})));
        storeNote_->show();
    } else {
        // The writer starts its routines on the shared worker pool.
        store_ = std::make_unique<checks::StoreWriter>(
            services_.storePath, [workers = services_.workers](std::function<void()> routine) {
                return workers->Start(std::move(routine));
            });
        // The first load. Its reply fills the list, states any open problem once, and records the
        // data version that the timer compares against.
        Refresh();
        storeWatch_ = new QTimer(this);
        storeWatch_->setInterval(kStoreWatchMs);
        connect(storeWatch_, &QTimer::timeout, this, &TrackingTab::CheckForOtherWrites);
        storeWatch_->start();
    }
    UpdateButtons();
    page->show();
}

// What one read of the list brings back.
struct TrackingTab::Loaded {
    // The status of opening the store; read holds the status of reading the list.
    tracking::StoreStatus opened;
    bool open = false;
    bool writable = false;
    // Empty when the version could not be read. ShowLoaded then keeps the version it had.
    std::optional<int64_t> dataVersion;
    std::vector<tracking::TrackedSummary> summaries;
    tracking::StoreStatus read;
};

// Counts the job in storeJobs_ before posting. The count falls when the reply runs on the window
// thread, even if the work gave no reply, or at once when the writer refuses the job. The work
// gets a null store when the store failed to open, together with that opening status.
// CheckForOtherWrites waits while the count is above zero.
void TrackingTab::PostStore(StoreWork work) {
    if (!store_) {
        return;
    }
    ++storeJobs_;
    const bool posted =
        store_->Post([channel = storeChannel_, work = std::move(work)](
                         tracking::CheckStore* store, const tracking::StoreStatus& opened) {
            StoreReply reply = work(store, opened);
            channel->Post([reply = std::move(reply)](TrackingTab& tab) {
                --tab.storeJobs_;
                if (reply) {
                    reply(tab);
                }
            });
        });
    if (!posted) {
        --storeJobs_;  // the window is closing
    }
}

// Gives false when the store is read-only or another write is pending, and callers then do
// nothing. On true the caller holds the write and must reach EndWrite on every path, or the edit
// buttons stay grey.
bool TrackingTab::BeginWrite() {
    if (!storeWritable_ || writing_) {
        return false;
    }
    writing_ = true;
    UpdateButtons();
    return true;
}

void TrackingTab::EndWrite() {
    writing_ = false;
    UpdateButtons();
}

// Uses the name-specific refusal; when NameRefusalText has none for this problem, it falls back to
// the store's general problem text.
void TrackingTab::ShowRefusal(const tracking::StoreStatus& status, const std::string& name) {
    const std::string refusal = NameRefusalText(status.problem, name);
    services_.context->Window().MessageBox(ui::kInfoTitle,
                                           refusal.empty() ? StoreProblemText(status) : refusal);
}

// Without a factory, a label with the loader's problem takes the chart's place. chart_ then stays
// null, ShowChart stays a no-op, and the enlarge button stays grey.
void TrackingTab::LoadChart(QVBoxLayout* chartArea) {
    // A plugin already loaded (by an earlier window) is shared, not loaded again.
    const LoadedChart loaded = LoadRankChart(services_.pluginFolder);
    if (loaded.factory == nullptr) {
        auto* unavailable = new QLabel(loaded.problem, chartArea->parentWidget());
        unavailable->setObjectName(QStringLiteral("trackingChartUnavailable"));
        unavailable->setWordWrap(true);
        unavailable->setAlignment(Qt::AlignCenter);
        unavailable->setTextFormat(Qt::PlainText);
        chartArea->addWidget(unavailable);
        return;
    }
    chartFactory_ = loaded.factory;
    // The view is the widget itself, owned by the chart area it is parented to.
    chart_ = loaded.factory->CreateView(chartArea->parentWidget());
    chart_->Widget()->setObjectName(QStringLiteral("trackingChart"));
    chartArea->addWidget(chart_->Widget());
    enlarge_->setEnabled(true);
}

// Gives enlargedChart_ only while enlarged_ is set.
RankChartView* TrackingTab::EnlargedChart() const {
    return enlarged_ ? enlargedChart_ : nullptr;
}

// A second click raises the open window instead of making another. A new window deletes itself on
// close and shows the last chart data at once.
void TrackingTab::OpenEnlargedChart() {
    if (chartFactory_ == nullptr) {
        return;
    }
    if (enlarged_) {
        enlarged_->raise();
        enlarged_->activateWindow();
        return;
    }
    auto* dialog = new QDialog(this, Qt::Window);
    dialog->setObjectName(QStringLiteral("trackingChartWindow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("排名图表"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(4, 4, 4, 4);
    enlargedChart_ = chartFactory_->CreateView(dialog);
    layout->addWidget(enlargedChart_->Widget());
    if (chartData_) {
        enlargedChart_->Show(*chartData_);
    }
    dialog->resize(960, 600);
    enlarged_ = dialog;
    dialog->show();
}

// Keeps the data shared, so an enlarged window opened later can show it without a new read.
// Callers check chart_ first, because this dereferences it.
void TrackingTab::ShowChartData(std::shared_ptr<const RankChartData> data) {
    chartData_ = std::move(data);
    chart_->Show(*chartData_);
    if (enlarged_) {
        enlarged_->setWindowTitle(chartData_->title.isEmpty()
                                      ? QStringLiteral("排名图表")
                                      : QStringLiteral("排名图表 - %1").arg(chartData_->title));
        enlargedChart_->Show(*chartData_);
    }
}

// Reads the check's name from kName's user data, which ShowLoaded sets, not the cell text. Gives
// nullopt before Build and when nothing is selected.
std::optional<std::string> TrackingTab::SelectedName() const {
    if (list_ == nullptr) {
        return std::nullopt;
    }
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return selected.front()->data(kName, Qt::UserRole).toString().toStdString();
}

void TrackingTab::Note(const QString& text) {
    note_->setText(text);
}

// select names the row to pick after the reload; without it, ShowLoaded keeps the current
// selection.
void TrackingTab::Refresh(std::optional<std::string> select) {
    const bool runsOnly = !manual_->isChecked();
    PostStore([select = std::move(select), runsOnly](
                  tracking::CheckStore* store, const tracking::StoreStatus& opened) -> StoreReply {
        auto loaded = std::make_shared<Loaded>();
        loaded->opened = opened;
        loaded->open = store != nullptr;
        loaded->writable = store != nullptr && !store->ReadOnly();
        if (store != nullptr) {
            // Read first: a write that lands during the read shows at the next look.
            if (auto version = store->DataVersion(); version.ok()) {
                loaded->dataVersion = version.value;
            }
            // runsOnly leaves out one-off manual queries unless the checkbox asks for them.
            auto summaries = store->TrackedSummaries(runsOnly);
            loaded->summaries = std::move(summaries.value);
            loaded->read = std::move(summaries.status);
        }
        return [loaded, select](TrackingTab& tab) { tab.ShowLoaded(*loaded, select); };
    });
}

// Rebuilds the list from one read and merges in the results of the current run that the store
// refused, marked as not saved. The store's open state, writability and data version are taken
// from the read. The selection is restored, and the buttons and chart are updated once at the end.
void TrackingTab::ShowLoaded(const Loaded& loaded, const std::optional<std::string>& select) {
    if (!storeKnown_) {
        storeKnown_ = true;
        // Said once, at the first load; the buttons that need the store stay grey.
        const QString problem = ToQ(StoreProblemText(loaded.opened));
        storeNote_->setText(problem);
        storeNote_->setVisible(!problem.isEmpty());
    }
    storeOpen_ = loaded.open;
    storeWritable_ = loaded.writable;
    if (loaded.dataVersion) {
        dataVersion_ = loaded.dataVersion;
    }
    if (!loaded.read.ok()) {
        Note(ToQ(StoreProblemText(loaded.read)));
    }
    // A requested name wins over the current selection. If neither matches a row, the first row is
    // chosen, and an empty list selects nothing.
    const std::optional<std::string> selected = select ? select : SelectedName();
    // Blocks itemSelectionChanged during the clear and the reselection. Each change would
    // otherwise call ShowChart; it is called once at the end instead.
    const QSignalBlocker quiet(list_);
    list_->clear();
    trackedNames_.clear();
    summaries_ = loaded.summaries;
    // Made apart and added in one go: a thousand rows added one by one tell
    // the view of each, which costs the window more than the rows themselves.
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(loaded.summaries.size()));
    // Taken by value because a refused result overwrites its last record below.
    for (tracking::TrackedSummary summary : loaded.summaries) {
        trackedNames_.push_back(summary.check.name);
        bool unkept = false;
        // unkept_ holds this run's results that the store did not record. The last one that
        // matches this check's id becomes the row's last record.
        for (const checks::TrackedResult& result : unkept_) {
            if (result.check.id != summary.check.id) {
                continue;
            }
            // The store refused the record: the row still shows what the check found.
            if (summary.last && summary.last->outcome == ranking::Outcome::Found) {
                // A stored last record that found the item is moved to lastFound before it is
                // replaced, so RowOf still has the last found place.
                summary.lastFound = summary.last;
            }
            summary.last = tracking::RecordNow(result.check.request, result.outcome,
                                               tracking::FrontEnd::Tracked);
            unkept = true;
        }
        TrackedRow row = RowOf(summary);
        if (unkept) {
            row.outcome += "（未保存）";
        }
        auto* item = new QTreeWidgetItem();
        items.push_back(item);
        const std::string cells[] = {row.name, row.outcome, row.place,
                                     row.rank, row.change,  row.checked};
        for (int column = 0; column < kColumnCount; ++column) {
            item->setText(column, ToQ(cells[column]));
        }
        item->setData(kName, Qt::UserRole, ToQ(summary.check.name));
        item->setToolTip(kName, ToQ(DescribeRequest(summary.check.request)));
        item->setToolTip(kOutcome, ToQ(row.outcome));
        item->setTextAlignment(kRank, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(kChange, Qt::AlignCenter);
        // alerted_ is filled by OnRunCompleted and cleared when the next run begins, so the mark
        // lasts until then.
        if (const auto alerted = alerted_.find(summary.check.name); alerted != alerted_.end()) {
            // Marked until the next run: the seller sees which row the notice meant.
            QStringList texts;
            for (const tracking::Alert& alert : alerted->second) {
                texts << ToQ(tracking::AlertText(alert));
            }
            item->setText(kChange, QStringLiteral("⚠") + item->text(kChange));
            item->setToolTip(kChange, texts.join(QLatin1Char('\n')));
            for (int column = 0; column < kColumnCount; ++column) {
                item->setForeground(column, QColor(0xb0, 0x00, 0x20));
            }
        }
    }
    list_->addTopLevelItems(items);
    QTreeWidgetItem* toSelect = list_->topLevelItemCount() > 0 ? list_->topLevelItem(0) : nullptr;
    for (int i = 0; selected && i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(kName, Qt::UserRole).toString().toStdString() == *selected) {
            toSelect = item;
        }
    }
    if (toSelect != nullptr) {
        toSelect->setSelected(true);
        list_->setCurrentItem(toSelect);
    }
    UpdateButtons();
    ShowChart();
}

// Returns before Build, since the buttons do not exist yet. Edits need a writable store, no
// pending write and no run. Competitors need only an open store and no pending write, because
// OnCompetitors can show them without writing.
void TrackingTab::UpdateButtons() {
    if (!built_ || list_ == nullptr) {
        return;
    }
    const bool writable = storeWritable_ && !writing_;
    const bool selected = SelectedName().has_value();
    add_->setEnabled(writable && !running_);
    edit_->setEnabled(writable && selected && !running_);
    alerts_->setEnabled(writable && selected && !running_);
    competitors_->setEnabled(storeOpen_ && selected && !writing_);
    rename_->setEnabled(writable && selected && !running_);
    remove_->setEnabled(writable && selected && !running_);
    import_->setEnabled(writable);
    // A read-only store still lists its checks: they run, unrecorded.
    runAll_->setEnabled(storeOpen_ && !running_);
    // Goes grey once a stop is asked, and stays so until the run ends.
    stop_->setEnabled(running_ && channel_ && !channel_->stop);
    // One export at a time.
    export_->setEnabled(storeOpen_ && !exportRun_);
    cancelExport_->setVisible(exportRun_ != nullptr);
    cancelExport_->setEnabled(exportRun_ && !exportRun_->Cancelled());
}

// Every kStoreWatchMs milliseconds (2000), reads the store's data version and reloads the list and
// chart when it differs from the one last read. The check is skipped while the tab is hidden,
// while jobs are queued, during a run, or before any version is known.
void TrackingTab::CheckForOtherWrites() {
    // Behind a queued job the list is about to be shown as the store is;
    // a run of the tab's own shows its checks as they end.
    if (!isVisible() || storeJobs_ > 0 || running_ || !dataVersion_) {
        return;
    }
    PostStore([](tracking::CheckStore* store, const tracking::StoreStatus&) -> StoreReply {
        if (store == nullptr) {
            return {};
        }
        const auto version = store->DataVersion();
        if (!version.ok()) {
            return {};
        }
        return [seen = version.value](TrackingTab& tab) {
            // The new version is taken before Refresh, so the next tick does not reload again for
            // the same change.
            if (tab.dataVersion_ && *tab.dataVersion_ != seen) {
                tab.dataVersion_ = seen;
                tab.Refresh();
                tab.ShowChart();
            }
        };
    });
}

// Each call takes a new number from chartRequest_, and a reply is drawn only if no later call has
// taken one. For example, after selecting A and then B, only B's chart is drawn, even if A's read
// ends last.
void TrackingTab::ShowChart() {
    if (chart_ == nullptr || !storeKnown_) {
        return;
    }
    const int request = ++chartRequest_;
    const std::optional<std::string> name = SelectedName();
    // No store or no selection: an empty model with a note that says which case applies, drawn at
    // once without a store job.
    if (!storeOpen_ || !name) {
        auto data = std::make_shared<RankChartData>();
        data->model = tracking::BuildChartModel({});
        data->emptyNote =
            !storeOpen_ ? QStringLiteral("排名记录文件无法打开，没有可画的记录。")
                        : QStringLiteral("在上面的列表中选择一项跟踪，这里会画出它的排名变化。");
        ShowChartData(std::move(data));
        return;
    }
    // A check with years of records takes a while to read and lay out: off
    // the window thread, and only the latest selection's chart is shown.
    const bool runsOnly = !manual_->isChecked();
    PostStore([name = *name, request, runsOnly](tracking::CheckStore* store,
                                                const tracking::StoreStatus& opened) -> StoreReply {
        auto data = std::make_shared<RankChartData>();
        // With no store, the opening status stands in as the failed read, so the chart shows that
        // problem as its note.
        auto records = store != nullptr
                           ? store->Records(tracking::RecordFilter::OfTracked(name, runsOnly))
                           : tracking::StoreResult<std::vector<tracking::CheckRecord>>{{}, opened};
        if (!records.ok()) {
            data->model = tracking::BuildChartModel({});
            data->emptyNote = ToQ(StoreProblemText(records.status));
        } else {
            // The competitors the seller charts, as the store holds them now.
            const auto tracked = store->FindTracked(name);
            // When the tracked check cannot be found, the competitor result stays empty and the
            // chart shows the records alone.
            const auto competitors =
                tracked.ok() ? store->CompetitorRanks(name, tracked.value.competitors, runsOnly)
                             : tracking::StoreResult<std::vector<tracking::CompetitorHistory>>{};
            data->model =
                tracking::BuildChartModel(records.value, tracking::Now(), competitors.value);
            data->toolTips.reserve(records.value.size());
            for (const tracking::CheckRecord& record : records.value) {
                data->toolTips.push_back(Qt::convertFromPlainText(ToQ(PointText(record))));
            }
            // RankChartWidget looks up competitorToolTips and competitorNames by the model's
            // competitor index, so these entries must stay in step with the lines the model keeps.
            for (const tracking::CompetitorHistory& competitor : competitors.value) {
                if (competitor.points.empty()) {
                    continue;  // as the model leaves it out
                }
                std::vector<QString>& tips = data->competitorToolTips.emplace_back();
                for (const tracking::CompetitorPoint& point : competitor.points) {
                    tips.push_back(
                        Qt::convertFromPlainText(CompetitorPointText(competitor.sku, point)));
                }
                data->competitorNames.push_back(
                    QStringLiteral("竞争对手 %1").arg(ToQ(competitor.sku)));
            }
            data->title = QStringLiteral("“%1”的总排名").arg(ToQ(name));
            // Results differ by where the parcel goes: the chart says for where.
            if (tracked.ok() && !tracked.value.request.area.empty()) {
                data->title +=
                    QStringLiteral("（配送至 %1）").arg(AreaText(tracked.value.request.area));
            }
            data->emptyNote =
                QStringLiteral("“%1”还没有检查记录。点“全部检查”后，这里会画出它的排名变化。")
                    .arg(ToQ(name));
        }
        // Drawn only if it is still the latest request and a chart exists.
        return [data, request](TrackingTab& tab) {
            if (request == tab.chartRequest_ && tab.chart_ != nullptr) {
                tab.ShowChartData(data);
            }
        };
    });
}

// Refused while an export runs or the store is closed. When set, the chooseRecords hook replaces
// the dialog; with a row selected, the dialog opens on that one check. A null run from
// ExportRecordsWithDialog means nothing started. Otherwise the progress row shows the export,
// starting with the reading text until the first counts arrive.
void TrackingTab::OnExportCsv() {
    if (exportRun_ || !storeOpen_) {
        return;  // one export at a time
    }
    const std::string selected = SelectedName().value_or(std::string());
    const QDate today = QDate::currentDate();
    std::optional<tracking::RecordFilter> filter;
    // The names come from the list as last read, so the choice opens at once.
    if (services_.chooseRecords) {
        filter = services_.chooseRecords(trackedNames_, selected);
    } else {
        ExportRecordsDialog dialog(trackedNames_, today, this);
        if (!selected.empty()) {
            dialog.oneTracked()->setChecked(true);
            dialog.trackedList()->setCurrentText(ToQ(selected));
        }
        if (dialog.exec() == QDialog::Accepted) {
            filter = dialog.Filter();
        }
    }
    if (!filter) {
        return;
    }
    ExportHooks hooks;
    hooks.receiver = this;
    hooks.startWorker = [workers = services_.workers](std::function<void()> routine) {
        return workers->Start(std::move(routine));
    };
    hooks.progress = [this](std::size_t written, std::size_t total) {
        OnExportProgress(written, total);
    };
    hooks.closing = [context = services_.context] { return context->IsClosing(); };
    hooks.finished = [this](const RecordsExport& result) { OnExportEnded(result); };
    // The file name is suggested from the filter and today's date. The progress and finished hooks
    // bring the export's news back to this tab.
    exportRun_ = ExportRecordsWithDialog(this, *services_.preferences, services_.storePath, *filter,
                                         SuggestedRecordsFileName(*filter, today),
                                         services_.saveDialogs, std::move(hooks));
    if (!exportRun_) {
        return;  // the seller closed the save dialog, or the window is closing
    }
    // The progress row belongs to the export from now on, until a run of the checks takes it back.
    showingExport_ = true;
    exportWritten_ = 0;
    exportTotal_ = 0;
    exportText_ = QStringLiteral("正在读取排名记录…");
    ShowProgress();
    UpdateButtons();
}

// Only asks the run to cancel. exportRun_ stays until the finished hook clears it, and the cancel
// button greys through Cancelled().
void TrackingTab::OnCancelExport() {
    if (!exportRun_) {
        return;
    }
    exportRun_->Cancel();
    exportText_ = QStringLiteral("正在取消导出…");
    ShowProgress();
    UpdateButtons();
}

// A total of 0 keeps the reading text, since the row count is not known yet.
void TrackingTab::OnExportProgress(std::size_t written, std::size_t total) {
    if (!exportRun_ || exportRun_->Cancelled()) {
        return;  // the cancel's own words stay until the export ends
    }
    exportWritten_ = written;
    exportTotal_ = total;
    if (total > 0) {
        exportText_ = QStringLiteral("正在导出排名记录（%1/%2行）").arg(written).arg(total);
    }
    ShowProgress();
}

// Clearing exportRun_ frees the export button. showingExport_ stays true, so the outcome's text
// stays in the row until a run replaces it.
void TrackingTab::OnExportEnded(const RecordsExport& result) {
    exportRun_.reset();
    exportText_ = ToQ(result.statusText);
    ShowProgress();
    if (!result.statusText.empty()) {
        services_.context->Window().SetTabStatus(services_.statusTab, result.statusText);
    }
    UpdateButtons();
}

// The progress row shows the export while one runs or its outcome is the
// latest news, else the run of the tracked checks.
void TrackingTab::ShowProgress() {
    // While the total is 0 the range is 0..0, which QProgressBar draws as a busy bar. For example,
    // after 120 of 480 rows the bar reads 120/480.
    if (showingExport_) {
        // Busy while the store is read; then rows written of all. An export
        // that ended with no rows to write leaves its words only.
        progress_->setVisible(exportRun_ != nullptr || exportTotal_ > 0);
        progress_->setRange(0, static_cast<int>(exportTotal_));
        progress_->setValue(static_cast<int>(exportWritten_));
        progressText_->setText(exportText_);
        return;
    }
    progress_->show();
    // At least 1 as the maximum, so before OnRunBegun gives a total the bar reads 0/1 instead of
    // the busy range 0..0.
    progress_->setRange(0, std::max(runTotal_, 1));
    progress_->setValue(runDone_);
    progressText_->setText(runText_);
}

// Reads the current tab's request through the currentRequest hook and asks for a name, suggesting
// the keyword for a search and nothing for a category. An empty trimmed name is refused here;
// every other refusal, such as a name already taken, comes from the store through ShowRefusal.
void TrackingTab::OnAdd() {
    if (!storeWritable_ || writing_) {
        return;
    }
    ui::Controls& window = services_.context->Window();
    const std::optional<ranking::RankRequest> request =
        services_.currentRequest ? services_.currentRequest() : std::nullopt;
    if (!request) {
        window.MessageBox(ui::kInfoTitle,
                          "请先在“搜索查询”或“类目查询”页选好排序和匹配方式，再添加跟踪。");
        return;
    }
    const QString prompt =
        QStringLiteral("给这项跟踪起个名字：\n%1").arg(ToQ(DescribeRequest(*request)));
    const QString suggestion = ToQ(
        request->source == ranking::RankSource::KeywordSearch ? request->keyword : std::string());
    const std::optional<std::string> typed = dialogs_.askName(prompt, suggestion);
    if (!typed) {
        return;
    }
    const std::string name = Trimmed(*typed);
    if (name.empty()) {
        window.MessageBox(ui::kInfoTitle, NameRefusalText(tracking::StoreProblem::EmptyName, name));
        return;
    }
    if (!BeginWrite()) {
        return;
    }
    PostStore([name, request = *request](tracking::CheckStore* store,
                                         const tracking::StoreStatus& opened) -> StoreReply {
        const tracking::StoreStatus status =
            store != nullptr ? store->AddTracked(name, request).status : opened;
        return [status, name](TrackingTab& tab) {
            tab.EndWrite();
            if (!status.ok()) {
                tab.ShowRefusal(status, name);
                return;
            }
            tab.Note(QStringLiteral("已添加跟踪“%1”。").arg(ToQ(name)));
            // Reloads with the new check selected, so its empty chart shows at once.
            tab.Refresh(name);
        };
    });
}

// Shared by OnEdit and OnAlerts. It takes the write, then reads the selected check on the store's
// worker. change runs its dialog on the window thread with that copy, and whatever it returns is
// written. A missing check or nullopt from change ends the write here; otherwise WriteTracked ends
// it once the store answers.
void TrackingTab::ChangeSelected(const ChangeOfTracked& change) {
    const std::optional<std::string> name = SelectedName();
    if (!name || !BeginWrite()) {
        return;
    }
    // The check as the store holds it now, not as the list last showed it.
    PostStore([name = *name, change](tracking::CheckStore* store,
                                     const tracking::StoreStatus& opened) -> StoreReply {
        auto found = store != nullptr ? store->FindTracked(name)
                                      : tracking::StoreResult<tracking::TrackedCheck>{{}, opened};
        return [found = std::move(found), name, change](TrackingTab& tab) {
            if (!found.ok()) {
                tab.EndWrite();
                tab.services_.context->Window().MessageBox(
                    ui::kInfoTitle, NameRefusalText(found.status.problem, name));
                // Reloaded because the check may have been removed or renamed since the list was
                // read.
                tab.Refresh();
                return;
            }
            std::optional<TrackedWrite> write = change(tab, found.value);
            if (!write) {
                tab.EndWrite();
                return;
            }
            tab.WriteTracked(name, std::move(*write));
        };
    });
}

// The caller holds the write from BeginWrite. The reply always ends it and reloads the list,
// showing a refusal first if the store declined. A null store gives the opening status.
void TrackingTab::WriteTracked(const std::string& name, TrackedWrite write) {
    PostStore([name, write = std::move(write)](tracking::CheckStore* store,
                                               const tracking::StoreStatus& opened) {
        const tracking::StoreStatus status = store != nullptr ? write(*store) : opened;
        return StoreReply([status, name](TrackingTab& tab) {
            tab.EndWrite();
            if (!status.ok()) {
                tab.ShowRefusal(status, name);
            }
            tab.Refresh();
        });
    });
}

void TrackingTab::OnCompetitors() {
    const std::optional<std::string> name = SelectedName();
    if (!name || writing_) {
        return;
    }
    // A read-only store shows its competitors; only the choice is not kept.
    const bool mayWrite = BeginWrite();
    // mayWrite is false on a read-only store: the list is still shown, but any choice is dropped.
    const bool runsOnly = !manual_->isChecked();
    // The two latest lists are a few thousand rows at most: read on the
    // store's worker, compared there, shown here.
    PostStore([name = *name, runsOnly, mayWrite](
                  tracking::CheckStore* store, const tracking::StoreStatus& opened) -> StoreReply {
        auto found = store != nullptr ? store->FindTracked(name)
                                      : tracking::StoreResult<tracking::TrackedCheck>{{}, opened};
        // The two latest records that list items, compared into the view. When the check is not
        // found, its status travels on as the failure.
        auto latest = found.ok() ? store->LatestListed(name, 2, runsOnly)
                                 : tracking::StoreResult<std::vector<tracking::CheckRecord>>{
                                       {}, found.status};
        auto view =
            std::make_shared<tracking::CompetitorView>(tracking::CompetitorViewOf(latest.value));
        return [found = std::move(found), status = latest.status, view, name,
                mayWrite](TrackingTab& tab) {
            // Ends the write only if this call took it.
            const auto end = [&tab, mayWrite] {
                if (mayWrite) {
                    tab.EndWrite();
                }
            };
            if (!status.ok()) {
                end();
                tab.services_.context->Window().MessageBox(ui::kInfoTitle,
                                                           NameRefusalText(status.problem, name));
                tab.Refresh();
                return;
            }
            const std::optional<std::vector<std::string>> chosen =
                tab.dialogs_.chooseCompetitors(found.value, *view);
            // Nothing is written when the dialog is cancelled, the choice is unchanged, or the
            // store is read-only.
            if (!chosen || *chosen == found.value.competitors || !mayWrite) {
                end();
                return;
            }
            tab.WriteTracked(name, [name, skus = *chosen](tracking::CheckStore& store) {
                return store.SetTrackedCompetitors(name, skus);
            });
            // Reads the chart again so the new choice of lines shows.
            tab.ShowChart();
        };
    });
}

// Nothing is written when the dialog is cancelled, the request is unchanged, or the seller
// declines the new-series warning. Changes that SameSeries accepts go straight to the write
// without a question.
void TrackingTab::OnEdit() {
    ChangeSelected([](TrackingTab& tab,
                      const tracking::TrackedCheck& found) -> std::optional<TrackedWrite> {
        const std::optional<ranking::RankRequest> edited = tab.dialogs_.editRequest(found.request);
        if (!edited || *edited == found.request) {
            return std::nullopt;
        }
        // Other pages keep the series; another query starts a new one, and
        // the seller hears so before it does.
        if (!tracking::SameSeries(found.request, *edited) &&
            tab.services_.context->Window().MessageBox(
                ui::kPromptTitle,
                "改了关键词（或类目地址）、排序或匹配条件后，“" + found.name +
                    "”的图表和列表从新的检查开始；以前的检查记录仍然保留。\r\n继续修改吗？",
                ui::MessageButtons::YesNo) != ui::MessageAnswer::Yes) {
            return std::nullopt;
        }
        return [name = found.name, edited = *edited](tracking::CheckStore& store) {
            return store.EditTracked(name, edited);
        };
    });
}

// Writes the new alert rules only when the dialog returns rules that differ from the stored ones.
void TrackingTab::OnAlerts() {
    ChangeSelected(
        [](TrackingTab& tab, const tracking::TrackedCheck& found) -> std::optional<TrackedWrite> {
            const std::optional<tracking::AlertRules> edited =
                tab.dialogs_.editAlerts(found.name, found.alerts);
            if (!edited || *edited == found.alerts) {
                return std::nullopt;
            }
            return [name = found.name, edited = *edited](tracking::CheckStore& store) {
                return store.SetTrackedAlerts(name, edited);
            };
        });
}

// Counts only checks whose last record came from a tracked run and lies at most kRunSpan (3 hours)
// before the latest such record. For example, with the latest at 12:00, a record at 09:00 counts
// and one at 08:59 does not.
QString TrackingTab::LastRunText() const {
    // A run's checks end minutes apart; the latest tracked record and those
    // of the hours before it are taken as one run.
    constexpr int64_t kRunSpan = 3 * 3600;
    const tracking::CheckRecord* latest = nullptr;
    for (const tracking::TrackedSummary& summary : summaries_) {
        if (summary.last && summary.last->frontEnd == tracking::FrontEnd::Tracked &&
            (latest == nullptr || summary.last->time.utcSeconds > latest->time.utcSeconds)) {
            latest = &*summary.last;
        }
    }
    if (latest == nullptr) {
        return QStringLiteral("还没有跟踪检查的记录。");
    }
    int found = 0;
    int notFound = 0;
    int other = 0;
    for (const tracking::TrackedSummary& summary : summaries_) {
        if (!summary.last || summary.last->frontEnd != tracking::FrontEnd::Tracked ||
            summary.last->time.utcSeconds < latest->time.utcSeconds - kRunSpan) {
            continue;
        }
        switch (summary.last->outcome) {
            case ranking::Outcome::Found:
                ++found;
                break;
            case ranking::Outcome::NotFound:
                ++notFound;
                break;
            case ranking::Outcome::Stopped:
            case ranking::Outcome::Failed:
                ++other;
                break;
        }
    }
    return QStringLiteral("上次跟踪检查：%1，%2项找到，%3项没有找到，%4项失败或停止。")
        .arg(ToQ(LocalTimeText(latest->time)))
        .arg(found)
        .arg(notFound)
        .arg(other);
}

// Reads the scheduler state on the store's worker, using only its thread and not the store. The
// seller chooses on the window thread, and the timer is then set or removed on the worker again.
// daily_ stays grey from the click until the seller cancels or the second reply arrives.
void TrackingTab::OnDailyCheck() {
    if (!store_) {
        return;
    }
    daily_->setEnabled(false);
    const DailyCheckPlaces places = *services_.dailyCheckPlaces;
    PostStore([places](tracking::CheckStore*, const tracking::StoreStatus&) -> StoreReply {
        const DailyCheckState state = ReadDailyCheck(places);
        return [state, places](TrackingTab& tab) {
            const DailyCheckChoice choice = tab.dialogs_.chooseDailyCheck(state, tab.LastRunText());
            // A null choice means cancelled. A choice to turn the check off while no scheduler
            // holds it changes nothing.
            if (!choice || (!*choice && state.scheduler == Scheduler::None)) {
                tab.daily_->setEnabled(true);
                return;
            }
            DailyCheckPlan plan;
            if (*choice) {
                plan.time = **choice;
                // An empty checkProgram in the services means the program is searched for with
                // FindCheckProgram.
                plan.checkProgram = tab.services_.checkProgram.isEmpty()
                                        ? FindCheckProgram()
                                        : tab.services_.checkProgram;
                plan.environment = ProxyEnvironment();
            }
            const bool on = choice->has_value();
            tab.PostStore([plan, places, on](tracking::CheckStore*,
                                             const tracking::StoreStatus&) -> StoreReply {
                const DailyCheckResult result =
                    on ? ScheduleDailyCheck(plan, places) : RemoveDailyCheck(places);
                return [result, on, plan](TrackingTab& tab) {
                    tab.daily_->setEnabled(true);
                    if (!result.ok) {
                        tab.Note(result.problem);
                    } else if (!on) {
                        tab.Note(QStringLiteral("已取消每天自动检查。"));
                    } else {
                        tab.Note(
                            QStringLiteral("已设置每天 %1 自动检查（%2）。")
                                .arg(plan.time.toString(QStringLiteral("HH:mm")),
                                     result.state.scheduler == Scheduler::Systemd
                                         ? QStringLiteral("systemd 定时器 velmora-tracked.timer")
                                         : QStringLiteral("crontab")));
                    }
                };
            });
        };
    });
}

// A name that is unchanged after trimming does nothing. When the store refuses because the name is
// taken, the refusal names the new name; any other refusal names the old one.
void TrackingTab::OnRename() {
    const std::optional<std::string> name = SelectedName();
    if (!storeWritable_ || writing_ || !name) {
        return;
    }
    const std::optional<std::string> typed =
        dialogs_.askName(QStringLiteral("“%1”的新名称：").arg(ToQ(*name)), ToQ(*name));
    if (!typed) {
        return;
    }
    ui::Controls& window = services_.context->Window();
    const std::string newName = Trimmed(*typed);
    if (newName == *name) {
        return;
    }
    if (newName.empty()) {
        window.MessageBox(ui::kInfoTitle,
                          NameRefusalText(tracking::StoreProblem::EmptyName, newName));
        return;
    }
    if (!BeginWrite()) {
        return;
    }
    PostStore([name = *name, newName](tracking::CheckStore* store,
                                      const tracking::StoreStatus& opened) -> StoreReply {
        const tracking::StoreStatus status =
            store != nullptr ? store->RenameTracked(name, newName) : opened;
        return [status, name, newName](TrackingTab& tab) {
            tab.EndWrite();
            if (!status.ok()) {
                tab.ShowRefusal(
                    status, status.problem == tracking::StoreProblem::NameTaken ? newName : name);
                tab.Refresh();
                return;
            }
            // The row keeps its place in the list and stays selected under its new name.
            tab.Refresh(newName);
        };
    });
}

// Asks first; only a Yes takes the write and removes the check on the worker. The list reloads
// whether the removal succeeded or not.
void TrackingTab::OnRemove() {
    const std::optional<std::string> name = SelectedName();
    if (!storeWritable_ || writing_ || !name) {
        return;
    }
    ui::Controls& window = services_.context->Window();
    const std::string question =
        "删除跟踪“" + *name + "”吗？\r\n它已有的检查记录会保留，以后添加同样的查询时还能看到。";
    if (window.MessageBox(ui::kPromptTitle, question, ui::MessageButtons::YesNo) !=
        ui::MessageAnswer::Yes) {
        return;
    }
    if (!BeginWrite()) {
        return;
    }
    PostStore([name = *name](tracking::CheckStore* store,
                             const tracking::StoreStatus& opened) -> StoreReply {
        const tracking::StoreStatus status = store != nullptr ? store->RemoveTracked(name) : opened;
        return [status, name](TrackingTab& tab) {
            tab.EndWrite();
            if (!status.ok()) {
                tab.ShowRefusal(status, name);
            }
            tab.Refresh();
        };
    });
}

// The history text is read on the window thread, then parsed and recorded on the worker.
// skipExisting keeps a repeated import from adding records twice. Lines that could not be read are
// counted in the note, not refused.
void TrackingTab::OnImport() {
    if (!BeginWrite()) {
        return;
    }
    // Only read: the history box stays as the seller wrote it.
    std::string history = services_.context->Window().GetText(ui::control::kHistoryBox);
    PostStore([history = std::move(history)](tracking::CheckStore* store,
                                             const tracking::StoreStatus& opened) -> StoreReply {
        const tracking::HistoryImport imported = tracking::ReadHistoryLines(history);
        const auto added = store != nullptr
                               ? store->RecordAll(imported.records, /*skipExisting=*/true)
                               : tracking::StoreResult<int>{0, opened};
        return [added, unread = imported.unreadLines](TrackingTab& tab) {
            tab.EndWrite();
            if (!added.ok()) {
                tab.Note(QStringLiteral("从历史排名导入失败：%1")
                             .arg(ToQ(StoreProblemText(added.status))));
                return;
            }
            tab.Note(QStringLiteral(
                         "从历史排名导入了 %1 条记录，%2 行无法读取。已导入过的记录不会重复导入。")
                         .arg(added.value)
                         .arg(unread));
            tab.Refresh();
        };
    });
}

// Each run gets a new RunChannel, and the previous one is forgotten so late posts from an earlier
// run are dropped. unkept_ is cleared here. alerted_ is cleared in OnRunBegun, once the run has
// actually begun.
void TrackingTab::OnRunAll() {
    if (running_ || !storeOpen_) {
        return;
    }
    if (services_.beforeRun) {
        services_.beforeRun();
    }
    auto channel = std::make_shared<RunChannel>(this);
    if (channel_) {
        channel_->Forget();
    }
    channel_ = channel;
    running_ = true;
    runTotal_ = 0;
    runDone_ = 0;
    unkept_.clear();
    runText_ = QStringLiteral("正在准备检查…");
    // An export under way keeps the progress row; the run's text shows there only once no export
    // is running.
    if (!exportRun_) {
        showingExport_ = false;
    }
    ShowProgress();
    Note({});
    UpdateButtons();

    auto context = services_.context;
    // The worker runs every tracked check inside a session check. The callbacks only post to the
    // channel, so each On* handler runs on the window thread in the order posted.
    const bool started = services_.workers->Start([channel, context,
                                                   storePath = services_.storePath] {
        // Closing the window ends the run before another page; the seller's
        // stop lets the check under way finish and be recorded as stopped.
        const checks::SessionCheck check = context->Session().StartCheck([channel] {
            // The seller's stop lets the current page finish; the should-stop test below also ends
            // the run when the window is closing.
            return channel->stop ? ranking::StopLevel::AfterThisPage : ranking::StopLevel::None;
        });
        RunCallbacks callbacks;
        callbacks.waiting = [channel] {
            channel->Post([](TrackingTab& tab) { tab.OnRunWaiting(); });
        };
        callbacks.begun = [channel](int total) {
            channel->Post([total](TrackingTab& tab) { tab.OnRunBegun(total); });
        };
        callbacks.started = [channel](const tracking::TrackedCheck& check, int index) {
            channel->Post(
                [name = check.name, index](TrackingTab& tab) { tab.OnRunStarted(name, index); });
        };
        callbacks.completed = [channel](const checks::TrackedResult& result, int done) {
            channel->Post([result, done](TrackingTab& tab) { tab.OnRunCompleted(result, done); });
        };
        callbacks.ended = [channel](const RunSummary& summary) {
            channel->Post([summary](TrackingTab& tab) { tab.OnRunEnded(summary); });
        };
        RunAllTrackedChecks(
            storePath, check.Context(),
            [channel, context] { return channel->stop || context->IsClosing(); }, callbacks);
    });
    // Nothing starts: the running state is undone so the buttons return.
    if (!started) {
        // The window is closing: nothing may start now.
        running_ = false;
        runText_.clear();
        ShowProgress();
        UpdateButtons();
    }
}

// Only sets the flag. The run ends through OnRunEnded, and OnRunStarted leaves this text in place
// until then.
void TrackingTab::OnStop() {
    if (!running_ || !channel_) {
        return;
    }
    channel_->stop = true;
    runText_ = QStringLiteral("正在停止：当前这一项查完这一页就停…");
    if (!exportRun_) {
        showingExport_ = false;
    }
    ShowProgress();
    UpdateButtons();
}

void TrackingTab::OnRunWaiting() {
    Note(QStringLiteral("另一个跟踪检查（velmora-check）正在进行，等它结束后这里会自动开始。"));
}

// Clears the previous run's alerts, which also removes the rows' marks at the next reload.
void TrackingTab::OnRunBegun(int total) {
    alerted_.clear();
    runTotal_ = total;
    runDone_ = 0;
    ShowProgress();
    Note({});
}

void TrackingTab::OnRunStarted(const std::string& name, int index) {
    if (channel_ && channel_->stop) {
        return;  // the stop's own words stay until the run ends
    }
    runText_ = QStringLiteral("正在检查“%1”（第%2项，共%3项）")
                   .arg(ToQ(name))
                   .arg(index + 1)
                   .arg(runTotal_);
    ShowProgress();
}

// The list reloads after each check. A result the store refused goes to unkept_, so ShowLoaded
// still shows it, marked as not saved.
void TrackingTab::OnRunCompleted(const checks::TrackedResult& result, int done) {
    runDone_ = done;
    ShowProgress();
    if (!result.recorded.ok()) {
        unkept_.push_back(result);
    }
    if (!result.alerts.empty()) {
        alerted_[result.check.name] = result.alerts;
    }
    Refresh();
}

// Turns the run's end into one line for the progress row and the status line. Alerts collected
// during the run become one desktop notice, sent through the notify hook when set, and a note. The
// list then reloads with the alert marks.
void TrackingTab::OnRunEnded(const RunSummary& summary) {
    running_ = false;
    QString text;
    switch (summary.end) {
        case RunEnd::Finished:
            text = QStringLiteral("全部检查完成，共%1项。").arg(summary.done);
            break;
        case RunEnd::Stopped:
            text = QStringLiteral(
                       "已停止：%1项中检查了%2项，停止时正在查的一项记为“已停止”，其余没有检查。")
                       .arg(summary.total)
                       .arg(summary.done);
            break;
        case RunEnd::Interrupted:
            text = QStringLiteral("检查没有进行完，已中断。");
            break;
        case RunEnd::NoChecks:
            text = QStringLiteral(
                "还没有跟踪任何查询：先在搜索查询或类目查询页设好条件，再点“添加”。");
            break;
        case RunEnd::NoStore:
            text = QStringLiteral("排名记录文件无法打开，检查没有进行（%1）。")
                       .arg(ToQ(summary.detail));
            break;
        case RunEnd::NoLock:
            text = QStringLiteral("无法确认是否有别的检查在进行（%1），检查没有进行。")
                       .arg(ToQ(summary.detail));
            break;
    }
    // Adds how many results could not be saved, whatever the way the run ended.
    if (summary.notKept > 0) {
        text += QStringLiteral("其中%1项的结果没能保存到排名记录。").arg(summary.notKept);
    }
    runText_ = text;
    // The status line says it too, while this tab is in front or once it is again.
    services_.context->Window().SetTabStatus(services_.statusTab, text.toStdString());
    if (!exportRun_) {
        showingExport_ = false;
    }
    ShowProgress();
    Note({});
    if (!alerted_.empty()) {
        // One notice for the run, a line per alert.
        QStringList lines;
        for (const auto& [name, alerts] : alerted_) {
            for (const tracking::Alert& alert : alerts) {
                lines << QStringLiteral("%1：%2").arg(ToQ(name), ToQ(tracking::AlertText(alert)));
            }
        }
        const QString title = QStringLiteral("排名跟踪提醒");
        if (services_.notify) {
            services_.notify(title, lines.join(QLatin1Char('\n')));
        } else {
            ShowDesktopNotice(title, lines.join(QLatin1Char('\n')));
        }
        Note(QStringLiteral("提醒：") + lines.join(QStringLiteral("；")));
    }
    UpdateButtons();
    // The last reload shows every row as the run left it, with the ⚠ marks of its alerts.
    Refresh();
}

}  // namespace velmora::app
