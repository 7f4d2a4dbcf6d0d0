// The cleaner's window: lists the browser cache folders with their sizes and
// empties them when the user confirms.
#pragma once

#include <QWidget>

#include <functional>

#include "cleaner/cache_cleaner.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velmora::cleaner {

class CleanerWindow final : public QWidget {
    Q_OBJECT

  public:
    // Asks the user to confirm; tests answer here instead of a real box.
    using Confirm = std::function<bool(QWidget* parent)>;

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
