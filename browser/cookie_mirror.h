// Keeps our cookie jar a copy of a persistent profile's cookies, so the plain
// HTTP client is signed in whenever the profile is, even when the engine is
// not loaded. Written whole, at most once per turn of the event loop.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "web/cookie_jar.h"

class QNetworkCookie;
class QWebEngineCookieStore;

namespace velmora::browser {

class CookieMirror final : public QObject {
    Q_OBJECT

  public:
    CookieMirror(QWebEngineCookieStore* store, std::filesystem::path jar,
                 QObject* parent = nullptr);

    // Forgets every cookie of the profile and empties the jar at once.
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
    bool Write();

    QWebEngineCookieStore* store_;
    std::filesystem::path jar_;
    std::map<Key, web::JarCookie> cookies_;
    bool writeScheduled_ = false;
    QString problem_;
};

// Puts the jar's cookies into an off-the-record profile's store. Returns why
// the jar was not read, or nothing.
QString SeedFromJar(QWebEngineCookieStore* store, const std::filesystem::path& jar);

}  // namespace velmora::browser
