#include "browser/cookie_mirror.h"

#include <QNetworkCookie>
#include <QTimer>
#include <QWebEngineCookieStore>

#include <vector>

#include "browser/cookie_bridge.h"

namespace velmora::browser {

CookieMirror::CookieMirror(QWebEngineCookieStore* store, std::filesystem::path jar, QObject* parent)
    : QObject(parent), store_(store), jar_(std::move(jar)) {
    connect(store_, &QWebEngineCookieStore::cookieAdded, this, &CookieMirror::Added);
    connect(store_, &QWebEngineCookieStore::cookieRemoved, this, &CookieMirror::Removed);
    // Every cookie the profile kept from earlier runs arrives as "added".
    store_->loadAllCookies();
}

CookieMirror::Key CookieMirror::KeyOf(const web::JarCookie& cookie) {
    return {cookie.domain, cookie.path, cookie.name};
}

void CookieMirror::Added(const QNetworkCookie& cookie) {
    web::JarCookie jar = JarCookieOf(cookie);
    cookies_[KeyOf(jar)] = std::move(jar);
    ScheduleWrite();
}

void CookieMirror::Removed(const QNetworkCookie& cookie) {
    cookies_.erase(KeyOf(JarCookieOf(cookie)));
    ScheduleWrite();
}

void CookieMirror::ScheduleWrite() {
    if (writeScheduled_) {
        return;
    }
    // A sign-in sets a dozen cookies in one go: one write for all of them.
    writeScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        writeScheduled_ = false;
        Write();
        emit Changed();
    });
}

bool CookieMirror::Write() {
    if (jar_.empty()) {
        return true;
    }
    std::vector<web::JarCookie> cookies;
    cookies.reserve(cookies_.size());
    for (const auto& entry : cookies_) {
        cookies.push_back(entry.second);
    }
    std::string error;
    if (!web::WriteCookieJar(jar_, cookies, &error)) {
        problem_ = QString::fromStdString(error);
        return false;
    }
    problem_.clear();
    return true;
}

bool CookieMirror::Clear(QString* problem) {
    store_->deleteAllCookies();
    cookies_.clear();
    const bool written = Write();
    if (!written && problem != nullptr) {
        *problem = problem_;
    }
    emit Changed();
    return written;
}

QString SeedFromJar(QWebEngineCookieStore* store, const std::filesystem::path& jar) {
    if (jar.empty()) {
        return {};
    }
    const web::JarRead read = web::ReadCookieJar(jar);
    for (const web::JarCookie& cookie : read.cookies) {
        store->setCookie(NetworkCookieOf(cookie), OriginOf(cookie));
    }
    if (read.problem == web::JarProblem::None || read.problem == web::JarProblem::Missing) {
        return {};
    }
    return QString::fromStdString(read.reason);
}

}  // namespace velmora::browser
