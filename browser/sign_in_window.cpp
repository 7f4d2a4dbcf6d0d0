/*
 * Builds a top-level window with a web view on the given profile, opened at the sign-in page,
 * above a bar holding a status label and three buttons. Reload and sign-out both load signInPage_
 * again. Sign-out clears cookies through the mirror when there is one, and otherwise directly in
 * the profile's cookie store. ShowState rewrites the label on each URL change and on each Changed
 * signal of the mirror, so the label follows both navigation and the saved cookie count.
 */
#include "browser/sign_in_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "browser/cookie_mirror.h"

namespace velmora::browser {

SignInWindow::SignInWindow(QWebEngineProfile* profile, CookieMirror* mirror, const QUrl& signInPage,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), mirror_(mirror), signInPage_(signInPage) {
    // Closing, by "完成" or by the window frame, deletes the window and all its children, the view
    // included.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(kSignInWindowTitle));
    setObjectName(QStringLiteral("登录窗口"));
    resize(1000, 720);

    view_ = new QWebEngineView(this);
    // The page is parented to the view, so it goes with it, and it uses `profile`, so cookies from
    // signing in land in that profile's store.
    view_->setPage(new QWebEnginePage(profile, view_));
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("登录状态"));
    auto* reload = new QPushButton(QStringLiteral("重新打开登录页"), this);
    reload->setObjectName(QStringLiteral("重新打开登录页"));
    auto* signOut = new QPushButton(QStringLiteral("退出登录"), this);
    signOut->setObjectName(QStringLiteral("退出登录"));
    auto* done = new QPushButton(QStringLiteral("完成"), this);
    done->setObjectName(QStringLiteral("完成"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(state_, 1);
    bar->addWidget(reload);
    bar->addWidget(signOut);
    bar->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(view_, 1);
    layout->addLayout(bar);

    connect(reload, &QPushButton::clicked, this, [this] { view_->load(signInPage_); });
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    // With a mirror, only mirror_->Clear is called; on failure a warning is shown, but the sign-in
    // page is loaded again in either case.
    connect(signOut, &QPushButton::clicked, this, [this] {
        QString problem;
        if (mirror_ != nullptr && !mirror_->Clear(&problem)) {
            QMessageBox::warning(
                this, QString::fromUtf8(kSignInWindowTitle),
                QStringLiteral("已退出登录，但保存的Cookie文件未能清空：\n") + problem);
        } else if (mirror_ == nullptr) {
            view_->page()->profile()->cookieStore()->deleteAllCookies();
        }
        view_->load(signInPage_);
    });
    connect(view_, &QWebEngineView::urlChanged, this, [this] { ShowState(); });
    if (mirror_ != nullptr) {
        // The mirror is connected only when there is one, so a null mirror is never passed to
        // connect.
        connect(mirror_, &CookieMirror::Changed, this, [this] { ShowState(); });
    }
    // Called before the first load so the label has text from the start, with the view's URL still
    // empty.
    ShowState();
    view_->load(signInPage_);
}

void SignInWindow::ShowState() {
    QString text = view_->url().toString();
    if (mirror_ != nullptr) {
        // With 12 cookies the label reads the saved count 12 followed by the URL; a mirror problem
        // below replaces the whole text, count and URL included.
        text = QStringLiteral("已保存%1个Cookie，查询时使用　").arg(mirror_->Count()) + text;
        if (!mirror_->Problem().isEmpty()) {
            text = QStringLiteral("Cookie未能保存：") + mirror_->Problem();
        }
    } else {
        text = QStringLiteral("本次登录不会保存　") + text;
    }
    state_->setText(text);
}

}  // namespace velmora::browser
