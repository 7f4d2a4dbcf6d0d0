// The cleaner's window: lists the browser cache folders with their sizes and
// empties them when the user confirms.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "cleaner/cache_cleaner.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velmora::cleaner {

// The question asked before a clean. Cache folders under a cache home outside
// the home folder (XDG_CACHE_HOME set elsewhere) are emptied too, and named
// in it one by one, so the user sees what outside their home is touched.
QString CleanQuestion(const std::vector<CacheFolder>& caches);

class CleanerWindow final : public QWidget {
    Q_OBJECT

  public:
    // Asks the user `question`; tests answer here instead of a real box.
    using Confirm = std::function<bool(QWidget* parent, const QString& question)>;

    explicit CleanerWindow(CacheLocations locations, Confirm confirm = {},
                           QWidget* parent = nullptr);

    void Refresh();
    void CleanAll();

  private:
    CacheLocations locations_;
    Confirm confirm_;
    std::vector<CacheFolder> caches_;
    QTreeWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* cleanButton_ = nullptr;
};

}  // namespace velmora::cleaner
