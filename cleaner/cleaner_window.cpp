/*
 * Shows the browser cache folders found on disk with their sizes and empties them all once the
 * user confirms. Refresh scans again and rebuilds the list, the summary and the clean button's
 * state. CleanAll asks through the confirm callback, empties each listed folder by walking again
 * from its base, then refreshes and adds the count of entries it could not remove. CleanQuestion
 * builds the prompt and names separately every folder that lies in a cache home outside the home
 * folder.
 */
#include "cleaner/cleaner_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace velmora::cleaner {
namespace {

QString SizeText(std::uintmax_t bytes) {
    return QLocale::system().formattedDataSize(static_cast<qint64>(bytes));
}

bool AskUser(QWidget* parent, const QString& question) {
    // No is the default button, so pressing Enter declines.
    return QMessageBox::question(parent, QStringLiteral("确认清理"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

QString CleanQuestion(const std::vector<CacheFolder>& caches) {
    QString question = QStringLiteral(
        "确定要清空上面列出的浏览器缓存文件夹吗？\n"
        "Cookie、密码、历史记录和配置文件不会被删除。");
    // Only folders whose base is a cache home outside the home folder are listed, each indented by
    // two spaces.
    QStringList outside;
    for (const CacheFolder& cache : caches) {
        if (cache.outsideHome) {
            outside << QStringLiteral("  ") + QString::fromStdString(cache.path.string());
        }
    }
    if (!outside.isEmpty()) {
        question += QStringLiteral(
                        "\n\n以下缓存文件夹不在主文件夹内（缓存位置由 XDG_CACHE_HOME "
                        "指定），也将被清空：\n") +
                    outside.join(QLatin1Char('\n'));
    }
    return question;
}

CleanerWindow::CleanerWindow(CacheLocations locations, Confirm confirm, QWidget* parent)
    : QWidget(parent), locations_(std::move(locations)), confirm_(std::move(confirm)) {
    // An empty callback falls back to the Qt yes/no box; a caller may pass its own answer instead.
    if (!confirm_) {
        confirm_ = AskUser;
    }
    setWindowTitle(QStringLiteral("Velmora 浏览器缓存清理器"));
    resize(640, 360);

    auto* intro = new QLabel(QStringLiteral("以下是当前用户的浏览器缓存文件夹。清理只清空这些缓存，"
                                            "不会删除 Cookie、密码、历史记录或浏览器配置文件。"),
                             this);
    intro->setWordWrap(true);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("caches"));
    list_->setHeaderLabels(
        {QStringLiteral("浏览器"), QStringLiteral("文件夹"), QStringLiteral("大小")});
    list_->setRootIsDecorated(false);
    list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The folder column takes the spare width; the browser and size columns keep the widths
    // Refresh fits to their contents.
    list_->header()->setStretchLastSection(false);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));

    cleanButton_ = new QPushButton(QStringLiteral("清理"), this);
    cleanButton_->setObjectName(QStringLiteral("clean"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    connect(cleanButton_, &QPushButton::clicked, this, &CleanerWindow::CleanAll);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(summary_, 1);
    buttons->addWidget(cleanButton_);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    // The first scan runs here, so the window opens already filled.
    Refresh();
}

void CleanerWindow::Refresh() {
    // Only folders reached on their base's own mount are returned, each with its byte count.
    caches_ = FindBrowserCaches(locations_);
    list_->clear();
    std::uintmax_t total = 0;
    for (const CacheFolder& cache : caches_) {
        auto* item = new QTreeWidgetItem(
            list_, {QString::fromStdString(cache.browser),
                    QString::fromStdString(cache.path.string()), SizeText(cache.bytes)});
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        if (cache.outsideHome) {
            item->setToolTip(1, QStringLiteral("不在主文件夹内（XDG_CACHE_HOME）"));
        }
        total += cache.bytes;
    }
    list_->resizeColumnToContents(0);
    list_->resizeColumnToContents(2);
    summary_->setText(
        caches_.empty()
            ? QStringLiteral("没有找到浏览器缓存。")
            : QStringLiteral("共 %1 个缓存文件夹，%2。").arg(caches_.size()).arg(SizeText(total)));
    // With nothing found the button stays disabled, and CleanAll also returns at once on an empty
    // list.
    cleanButton_->setEnabled(!caches_.empty());
}

void CleanerWindow::CleanAll() {
    // A declined question returns before any folder is touched.
    if (caches_.empty() || !confirm_(this, CleanQuestion(caches_))) {
        return;
    }
    std::uintmax_t failed = 0;
    for (const CacheFolder& cache : caches_) {
        // Only failures are summed across folders; the count of removed entries is not used.
        failed += EmptyFolder(cache).failed;  // walks from the base again
    }
    // The rescan shows what is left and rewrites the summary, so the failure note is added after
    // it; with 2 failures the summary ends in a note saying 2 items could not be removed.
    Refresh();
    if (failed > 0) {
        // Files in use by a running browser cannot always be removed.
        summary_->setText(summary_->text() +
                          QStringLiteral(" 有 %1 项未能删除（浏览器可能正在运行）。").arg(failed));
    }
}

}  // namespace velmora::cleaner
