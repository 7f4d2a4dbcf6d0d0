// The rank-tracking tab: the tracked checks with their latest outcome, the
// buttons that add, change and run them, and the chart of the selected one.
// Nothing of it is built, and neither the store nor the chart plugin is
// opened, until the tab is first shown.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/csv_save.h"
#include "app/preferences.h"
#include "app/records_export.h"
#include "app/tracking_tab/all_checks_run.h"
#include "app/tracking_tab/daily_check_dialog.h"
#include "app/tracking_tab/rank_chart_interface.h"
#include "app/worker_launcher.h"
#include "checks/store_writer.h"
#include "ranking/rank_request.h"
#include "tracking/check_store.h"
#include "tracking/competitors.h"
#include "ui/query_context.h"

class QCheckBox;
class QDialog;
class QLabel;
class QProgressBar;
class QTimer;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace velmora::app {

inline constexpr std::string_view kTrackingTabCaption = " 排名跟踪 ";

struct TrackingTabServices {
    std::shared_ptr<ui::QueryContext> context;
    WorkerLauncher* workers = nullptr;  // the window's, so closing ends the run
    std::filesystem::path storePath;
    // Where the chart plugin lies; empty: beside the program.
    QString pluginFolder;
    // The request of the rank tab the seller used last, as its query would
    // read it; nothing when a choice is missing.
    std::function<std::optional<ranking::RankRequest>()> currentRequest;
    // Called on the window thread before a run starts: sets up where its
    // pages come from (the browser engine, when the seller chose it).
    std::function<void()> beforeRun;
    // Where exports go: the save dialog, the folder it remembers, and which
    // records to save given the tracked checks' names and the one selected
    // (nothing when the seller cancels; empty: the tab's own dialog).
    std::shared_ptr<Preferences> preferences;
    SaveDialogs saveDialogs;
    std::function<std::optional<tracking::RecordFilter>(const std::vector<std::string>& names,
                                                        const std::string& selected)>
        chooseRecords;
    // Tells the seller of a run's alerts outside the window; empty: the
    // desktop's notification service or tray.
    std::function<void(const QString& title, const QString& body)> notify;
    // Where "每天自动检查…" writes its timer, and the program it runs;
    // empty: the seller's config folder, and velmora-check beside us.
    std::optional<DailyCheckPlaces> dailyCheckPlaces;
    QString checkProgram;
    // The tab's place in the window, for what it says in the status line.
    int statusTab = 4;
};

// The dialogs the tab asks through; tests answer them without a window.
struct TrackingDialogs {
    // A name for a tracked check; nothing when the seller cancels.
    std::function<std::optional<std::string>(const QString& prompt, const QString& initial)>
        askName;
    std::function<std::optional<ranking::RankRequest>(const ranking::RankRequest& request)>
        editRequest;
    std::function<std::optional<tracking::AlertRules>(const std::string& name,
                                                      const tracking::AlertRules& rules)>
        editAlerts;
    std::function<DailyCheckChoice(const DailyCheckState& state, const QString& lastRun)>
        chooseDailyCheck;
    // "竞争对手…": the competitors to chart, given the check and its view;
    // nothing when the seller leaves them as they are.
    std::function<std::optional<std::vector<std::string>>(const tracking::TrackedCheck& check,
                                                          const tracking::CompetitorView& view)>
        chooseCompetitors = {};
};

class TrackingTab final : public QWidget {
    Q_OBJECT

  public:
    TrackingTab(TrackingTabServices services, QWidget* parent = nullptr);
    ~TrackingTab() override;

    void SetDialogs(TrackingDialogs dialogs);

    // Built, with its chart (or the word that there is none) in place.
    bool Built() const { return built_ && chartLoaded_; }
    bool Running() const { return running_; }
    // Whether an export is under way.
    bool Exporting() const { return exportRun_ != nullptr; }
    // Whether every read and write of the store this tab asked for has been
    // answered and shown.
    bool StoreIdle() const { return storeJobs_ == 0; }
    // The chart of the selected check; null until built, or when the plugin
    // could not be loaded.
    RankChartView* Chart() const { return chart_; }
    // The chart's own resizable window ("放大"), while it is open; null else.
    RankChartView* EnlargedChart() const;

  public slots:
    // "导出CSV…" clicked: the records the seller chooses, saved as the CSV
    // velmora-check export writes, on a worker; the status line says where
    // they went, or why nothing was saved.
    void OnExportCsv();
    // "取消" beside the export's progress.
    void OnCancelExport();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct RunChannel;
    struct Loaded;
    // What a store job hands back, run on the window thread.
    using StoreReply = std::function<void(TrackingTab&)>;
    using StoreWork =
        std::function<StoreReply(tracking::CheckStore* store, const tracking::StoreStatus& opened)>;

    void Build();
    void LoadChart(QVBoxLayout* chartArea);
    // Reads the list on the store's worker and shows it when it comes;
    // `select` is the row to select then, else the one selected by then.
    void Refresh(std::optional<std::string> select = std::nullopt);
    void ShowLoaded(const Loaded& loaded, const std::optional<std::string>& select);
    void UpdateButtons();
    void ShowChart();
    void CheckForOtherWrites();
    // Shows `data` in the tab's chart and in its enlarged window, if open.
    void ShowChartData(std::shared_ptr<const RankChartData> data);
    void OpenEnlargedChart();
    void Note(const QString& text);
    std::optional<std::string> SelectedName() const;
    // Runs `work` on the store's worker, one job at a time; its reply comes
    // back to the window thread.
    void PostStore(StoreWork work);
    // A write is under way: the buttons that write stay grey until it ends.
    bool BeginWrite();
    void EndWrite();
    // Tells a refused write in a box: the name's refusal, or the store's problem.
    void ShowRefusal(const tracking::StoreStatus& status, const std::string& name);
    void ShowProgress();
    void OnExportProgress(std::size_t written, std::size_t total);
    void OnExportEnded(const RecordsExport& result);

    void OnAdd();
    // A change to the selected check: `ChangeOfTracked` sees it as the store
    // holds it now, on the window thread, and gives the write to make on the
    // store's worker, or nothing to leave it.
    using TrackedWrite = std::function<tracking::StoreStatus(tracking::CheckStore& store)>;
    using ChangeOfTracked = std::function<std::optional<TrackedWrite>(
        TrackingTab& tab, const tracking::TrackedCheck& found)>;
    void ChangeSelected(const ChangeOfTracked& change);
    // Makes `write` on the store's worker, then shows the list as it is.
    void WriteTracked(const std::string& name, TrackedWrite write);
    // "竞争对手…": the selected check's competitor view, and the competitors
    // the seller charts.
    void OnCompetitors();
    void OnEdit();
    // "提醒…": the selected check's alert settings.
    void OnAlerts();
    // "每天自动检查…": what is scheduled, then the seller's choice, each
    // command and file on the store's worker.
    void OnDailyCheck();
    QString LastRunText() const;
    void OnRename();
    void OnRemove();
    void OnRunAll();
    void OnStop();
    void OnImport();

    // On the window thread, carried from the run's worker.
    void OnRunWaiting();
    void OnRunBegun(int total);
    void OnRunStarted(const std::string& name, int index);
    void OnRunCompleted(const checks::TrackedResult& result, int done);
    void OnRunEnded(const RunSummary& summary);

    TrackingTabServices services_;
    TrackingDialogs dialogs_;
    bool built_ = false;
    bool chartLoaded_ = false;
    std::unique_ptr<checks::StoreWriter> store_;
    std::shared_ptr<RunChannel> storeChannel_;
    int storeJobs_ = 0;
    // Another program's writes (velmora-check tracked from cron, mostly)
    // show without a click: the store's data version is asked every few
    // seconds on the store's worker, and a change reloads list and chart.
    QTimer* storeWatch_ = nullptr;
    std::optional<int64_t> dataVersion_;
    // The alerts of the latest run, by tracked check: its row is marked.
    std::map<std::string, std::vector<tracking::Alert>> alerted_;
    // Known once the first load has come back.
    bool storeKnown_ = false;
    bool storeOpen_ = false;
    bool storeWritable_ = false;
    bool writing_ = false;
    // The names in the list, in the store's order.
    std::vector<std::string> trackedNames_;
    // Only the latest chart asked for is shown.
    int chartRequest_ = 0;

    QTreeWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* alerts_ = nullptr;
    QPushButton* competitors_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* runAll_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* cancelExport_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* storeNote_ = nullptr;
    QLabel* note_ = nullptr;
    RankChartView* chart_ = nullptr;
    RankChartFactory* chartFactory_ = nullptr;
    QPushButton* enlarge_ = nullptr;
    QCheckBox* manual_ = nullptr;
    QPushButton* daily_ = nullptr;
    // The list as last loaded, for the last run's summary.
    std::vector<tracking::TrackedSummary> summaries_;
    // What the chart shows now, for the enlarged window to show too.
    std::shared_ptr<const RankChartData> chartData_;
    QPointer<QDialog> enlarged_;
    RankChartView* enlargedChart_ = nullptr;

    bool running_ = false;
    int runTotal_ = 0;
    int runDone_ = 0;
    QString runText_;
    // The export under way, and what the progress row says of the latest one.
    std::shared_ptr<RecordsExportRun> exportRun_;
    bool showingExport_ = false;
    std::size_t exportWritten_ = 0;
    std::size_t exportTotal_ = 0;
    QString exportText_;
    std::shared_ptr<RunChannel> channel_;
    // Outcomes of this run that the store refused, shown in their rows anyway.
    std::vector<checks::TrackedResult> unkept_;
};

}  // namespace velmora::app
