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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tracking_tab/all_checks_run.h"
#include "app/tracking_tab/rank_chart_interface.h"
#include "app/worker_launcher.h"
#include "ranking/rank_request.h"
#include "tracking/check_store.h"
#include "ui/query_context.h"

class QLabel;
class QProgressBar;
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
};

// The dialogs the tab asks through; tests answer them without a window.
struct TrackingDialogs {
    // A name for a tracked check; nothing when the seller cancels.
    std::function<std::optional<std::string>(const QString& prompt, const QString& initial)>
        askName;
    std::function<std::optional<ranking::RankRequest>(const ranking::RankRequest& request)>
        editRequest;
};

class TrackingTab final : public QWidget {
    Q_OBJECT

  public:
    TrackingTab(TrackingTabServices services, QWidget* parent = nullptr);
    ~TrackingTab() override;

    void SetDialogs(TrackingDialogs dialogs);

    bool Built() const { return built_; }
    bool Running() const { return running_; }
    // The chart of the selected check; null until built, or when the plugin
    // could not be loaded.
    RankChartView* Chart() const { return chart_; }

  signals:
    // The seller asked to save records as CSV: those of `trackedName`, or
    // every record when it is empty. The CSV save dialog answers it.
    void ExportCsvRequested(const QString& trackedName);

  public slots:
    // "导出CSV…" clicked.
    void OnExportCsv();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct RunChannel;

    void Build();
    void OpenStore();
    void LoadChart(QVBoxLayout* chartArea);
    void Refresh();
    void UpdateButtons();
    void ShowChart();
    void Note(const QString& text);
    std::optional<std::string> SelectedName() const;
    tracking::CheckStore* WritableStore();

    void OnAdd();
    void OnEdit();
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
    std::unique_ptr<tracking::CheckStore> store_;
    tracking::StoreStatus storeStatus_;

    QTreeWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* runAll_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* export_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* storeNote_ = nullptr;
    QLabel* note_ = nullptr;
    RankChartView* chart_ = nullptr;

    bool running_ = false;
    int runTotal_ = 0;
    std::shared_ptr<RunChannel> channel_;
    // Outcomes of this run that the store refused, shown in their rows anyway.
    std::vector<checks::TrackedResult> unkept_;
};

}  // namespace velmora::app
