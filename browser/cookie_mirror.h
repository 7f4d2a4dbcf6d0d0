// Keeps our cookie jar a copy of a persistent profile's cookies, so the plain
// HTTP client is signed in whenever the profile is, even when the engine is
// not loaded. Written whole, at most once per turn of the event loop, by a
// thread of its own: a write syncs the file to disk, which the window thread
// must never wait for. Writes that pile up meanwhile collapse into the last.
#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "web/cookie_jar.h"

class QNetworkCookie;
class QWebEngineCookieStore;

namespace velmora::browser {

class CookieMirror final : public QObject {
    Q_OBJECT

  public:
    CookieMirror(QWebEngineCookieStore* store, std::filesystem::path jar,
                 QObject* parent = nullptr);
    // Writes what is still pending, then ends the writer.
    ~CookieMirror() override;

    // Forgets every cookie of the profile and empties the jar, waiting for
    // that write: the seller signing out is told whether it worked.
    bool Clear(QString* problem);

    int Count() const { return static_cast<int>(cookies_.size()); }
    // Why the last write failed; empty when it worked.
    QString Problem() const { return problem_; }

  signals:
    void Changed();

  private:
    using Key = std::tuple<std::string, std::string, std::string>;  // domain, path, name
    static Key KeyOf(const web::JarCookie& cookie);
    void Added(const QNetworkCookie& cookie);
    void Removed(const QNetworkCookie& cookie);
    void ScheduleWrite();
    // Hands the cookies as they stand to the writer; returns the write's number.
    std::uint64_t Post();
    void WriteLoop();

    QWebEngineCookieStore* store_;
    std::filesystem::path jar_;
    std::map<Key, web::JarCookie> cookies_;
    bool writeScheduled_ = false;
    QString problem_;

    // Shared with the writer thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::vector<web::JarCookie>> pending_;
    std::uint64_t posted_ = 0;   // writes asked for
    std::uint64_t written_ = 0;  // writes done (a skipped one counts as done)
    std::string lastError_;      // of the write numbered written_
    bool stopping_ = false;
    std::thread writer_;
};

// Puts the jar's cookies into a profile's store: an off-the-record one's, or
// over the older ones of a copy of the window's profile. Returns why the jar
// was not read, or nothing.
QString SeedFromJar(QWebEngineCookieStore* store, const std::filesystem::path& jar);

}  // namespace velmora::browser
