/*
 * Mirrors a QWebEngineCookieStore into a map keyed by domain, path and name, and hands whole
 * snapshots of it to a writer thread that rewrites the jar file. The store's added and removed
 * signals update the map on the window thread and schedule at most one write per event-loop turn.
 * Post swaps a snapshot in under the mutex; WriteLoop writes it outside the lock, records written_
 * and lastError_ and reports back by a queued call. Clear waits on the same condition variable for
 * its own numbered write. With an empty jar path no thread starts and Post does nothing.
 */
#include "browser/cookie_mirror.h"

#include <QNetworkCookie>
#include <QTimer>
#include <QWebEngineCookieStore>

#include <vector>

#include "browser/cookie_bridge.h"

namespace velmora::browser {

CookieMirror::CookieMirror(QWebEngineCookieStore* store, std::filesystem::path jar, QObject* parent)
    : QObject(parent), store_(store), jar_(std::move(jar)) {
    // Connected before loadAllCookies below, so the kept cookies reach Added.
    connect(store_, &QWebEngineCookieStore::cookieAdded, this, &CookieMirror::Added);
    connect(store_, &QWebEngineCookieStore::cookieRemoved, this, &CookieMirror::Removed);
    if (!jar_.empty()) {
        writer_ = std::thread([this] { WriteLoop(); });
    }
    // Every cookie the profile kept from earlier runs arrives as "added".
    store_->loadAllCookies();
}

CookieMirror::~CookieMirror() {
    // WriteLoop returns only once pending_ is empty, so a snapshot posted before stopping_ is
    // still written before the join.
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        writer_.join();
    }
}

CookieMirror::Key CookieMirror::KeyOf(const web::JarCookie& cookie) {
    return {cookie.domain, cookie.path, cookie.name};
}

void CookieMirror::Added(const QNetworkCookie& cookie) {
    web::JarCookie jar = JarCookieOf(cookie);
    // A cookie with the same domain, path and name replaces the earlier one.
    cookies_[KeyOf(jar)] = std::move(jar);
    ScheduleWrite();
}

void CookieMirror::Removed(const QNetworkCookie& cookie) {
    // The key is built as Added builds it, so the removal finds the entry Added stored.
    cookies_.erase(KeyOf(JarCookieOf(cookie)));
    ScheduleWrite();
}

void CookieMirror::ScheduleWrite() {
    if (writeScheduled_) {
        return;
    }
    // A sign-in sets a dozen cookies in one go: one write for all of them.
    writeScheduled_ = true;
    // The zero-delay timer runs after control returns to the event loop, so cookies changed before
    // then share one snapshot.
    QTimer::singleShot(0, this, [this] {
        writeScheduled_ = false;
        Post();
        emit Changed();
    });
}

std::uint64_t CookieMirror::Post() {
    // 0 means no write; Clear takes it as nothing to wait for, since posted numbers start at 1.
    if (jar_.empty()) {
        return 0;
    }
    std::vector<web::JarCookie> cookies;
    cookies.reserve(cookies_.size());
    for (const auto& entry : cookies_) {
        cookies.push_back(entry.second);
    }
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        // A write not begun yet is replaced: only the latest cookies matter.
        pending_ = std::move(cookies);
        // Two posts before the writer wakes leave only the second snapshot with posted_ at 2;
        // writing it sets written_ to 2, which also releases a waiter on 1.
        number = ++posted_;
    }
    wake_.notify_all();
    return number;
}

void CookieMirror::WriteLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_.has_value() || stopping_; });
        if (!pending_) {
            return;  // stopping, with nothing left to write
        }
        std::vector<web::JarCookie> cookies = std::move(*pending_);
        pending_.reset();
        // Read under the lock that took the snapshot, so the number matches what is written.
        const std::uint64_t number = posted_;
        // The disk write runs unlocked, so Post on the window thread is not held up by it.
        lock.unlock();
        std::string error;
        const bool written = web::WriteCookieJar(jar_, cookies, &error);
        lock.lock();
        written_ = number;
        lastError_ = written ? std::string() : error;
        wake_.notify_all();
        // The window thread learns the outcome in its own turn; a mirror
        // being destroyed takes its queued calls with it.
        QMetaObject::invokeMethod(
            this,
            [this, error = written ? QString() : QString::fromStdString(error)] {
                problem_ = error;
                emit Changed();
            },
            Qt::QueuedConnection);
    }
}

bool CookieMirror::Clear(QString* problem) {
    store_->deleteAllCookies();
    cookies_.clear();
    const std::uint64_t number = Post();
    if (number == 0) {
        emit Changed();
        return true;
    }
    std::string error;
    {
        std::unique_lock lock(mutex_);
        // Blocks the window thread until the write numbered `number`, or a later one, is done.
        wake_.wait(lock, [&] { return written_ >= number; });
        error = lastError_;
    }
    problem_ = QString::fromStdString(error);
    if (!error.empty() && problem != nullptr) {
        *problem = problem_;
    }
    emit Changed();
    return error.empty();
}

QString SeedFromJar(QWebEngineCookieStore* store, const std::filesystem::path& jar) {
    if (jar.empty()) {
        return {};
    }
    const web::JarRead read = web::ReadCookieJar(jar);
    for (const web::JarCookie& cookie : read.cookies) {
        store->setCookie(NetworkCookieOf(cookie), OriginOf(cookie));
    }
    // A missing jar counts as no problem; any other problem returns its reason though the cookies
    // read are still set.
    if (read.problem == web::JarProblem::None || read.problem == web::JarProblem::Missing) {
        return {};
    }
    return QString::fromStdString(read.reason);
}

}  // namespace velmora::browser
