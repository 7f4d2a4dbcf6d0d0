#include "browser/browser_identity.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include <sys/utsname.h>

#include <array>

namespace velmora::browser {

namespace {

// Chrome's platform as the client hints name it, from the user agent's
// platform token.
QString HintsPlatformOf(const QString& userAgent) {
    if (userAgent.contains(QLatin1String("Windows"))) {
        return QStringLiteral("Windows");
    }
    if (userAgent.contains(QLatin1String("Macintosh"))) {
        return QStringLiteral("macOS");
    }
    if (userAgent.contains(QLatin1String("CrOS"))) {
        return QStringLiteral("Chrome OS");
    }
    if (userAgent.contains(QLatin1String("Android"))) {
        return QStringLiteral("Android");
    }
    return QStringLiteral("Linux");
}

// The kernel's version as Chrome on Linux reports it: three numbers.
QString KernelVersion() {
    utsname name{};
    if (uname(&name) != 0) {
        return {};
    }
    const QRegularExpressionMatch numbers =
        QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"))
            .match(QString::fromLatin1(name.release));
    if (!numbers.hasMatch()) {
        return {};
    }
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        parts.append(numbers.captured(i).isEmpty() ? QStringLiteral("0") : numbers.captured(i));
    }
    return parts.join(QLatin1Char('.'));
}

// Chrome's brand list up to release 102: the greasy brand, Chromium and
// Google Chrome, in an order and with a spelling picked by the major version.
QList<QPair<QString, QString>> BrandsOf(int major) {
    static constexpr std::array<std::array<int, 3>, 6> kOrders{
        {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    static constexpr std::array<const char*, 3> kEscaped{" ", " ", ";"};
    const std::array<int, 3>& order = kOrders[static_cast<std::size_t>(major % 6)];
    const QString greasy =
        QString::fromLatin1(kEscaped[static_cast<std::size_t>(order[0])]) + QLatin1String("Not") +
        QString::fromLatin1(kEscaped[static_cast<std::size_t>(order[1])]) + QLatin1String("A") +
        QString::fromLatin1(kEscaped[static_cast<std::size_t>(order[2])]) + QLatin1String("Brand");
    const QString version = QString::number(major);
    QList<QPair<QString, QString>> brands(3);
    brands[order[0]] = {greasy, QStringLiteral("99")};
    brands[order[1]] = {QStringLiteral("Chromium"), version};
    brands[order[2]] = {QStringLiteral("Google Chrome"), version};
    return brands;
}

bool IsSecureOrigin(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) {
        return true;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("ws")) {
        return false;
    }
    const QString host = url.host();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray Quoted(const QString& text) {
    return '"' + text.toUtf8() + '"';
}

}  // namespace

BrowserIdentity ChromeIdentityOf(const QString& engineDefault, const QString& fullVersion) {
    BrowserIdentity identity;
    QString agent = engineDefault;
    // The engine's own name, and the mark of a headless build, are what no
    // shopper's Chrome sends.
    agent.remove(QRegularExpression(QStringLiteral("\\s*QtWebEngine/\\S+")));
    agent.replace(QLatin1String("HeadlessChrome/"), QLatin1String("Chrome/"));
    // Chrome has sent its version as MAJOR.0.0.0 since release 101; the full
    // one is for pages that ask for it.
    static const QRegularExpression chrome(QStringLiteral("Chrome/(\\d+)(?:\\.[\\d.]+)?"));
    const QRegularExpressionMatch match = chrome.match(agent);
    if (match.hasMatch()) {
        identity.major = match.captured(1).toInt();
        agent.replace(match.capturedStart(), match.capturedLength(),
                      QStringLiteral("Chrome/%1.0.0.0").arg(identity.major));
    }
    identity.userAgent = agent.simplified();
    identity.fullVersion =
        fullVersion.isEmpty() ? QStringLiteral("%1.0.0.0").arg(identity.major) : fullVersion;
    identity.platform = HintsPlatformOf(agent);
    identity.platformVersion =
        identity.platform == QLatin1String("Linux") ? KernelVersion() : QString();
    const QString cpu = QSysInfo::currentCpuArchitecture();
    identity.architecture =
        cpu.startsWith(QLatin1String("arm")) ? QStringLiteral("arm") : QStringLiteral("x86");
    identity.bitness = QSysInfo::WordSize == 64 ? QStringLiteral("64") : QStringLiteral("32");
    if (identity.major > 0) {
        identity.brands = BrandsOf(identity.major);
    }
    return identity;
}

QByteArray BrandsHeader(const BrowserIdentity& identity) {
    QByteArrayList parts;
    for (const auto& [brand, version] : identity.brands) {
        parts.append(Quoted(brand) + ";v=" + Quoted(version));
    }
    return parts.join(", ");
}

QString AcceptLanguageOf(const QStringList& uiLanguages) {
    QStringList tags;
    for (QString tag : uiLanguages) {
        tag.replace(QLatin1Char('_'), QLatin1Char('-'));
        // Browsers send "zh-CN", not the script Qt names too ("zh-Hans-CN").
        QStringList parts = tag.split(QLatin1Char('-'));
        if (parts.size() == 3 && parts[1].size() == 4) {
            parts.removeAt(1);
            tag = parts.join(QLatin1Char('-'));
        }
        if (tag.isEmpty() || tag == QLatin1String("C") || tag == QLatin1String("POSIX")) {
            continue;
        }
        const QString base = tag.section(QLatin1Char('-'), 0, 0);
        for (const QString& wanted : {tag, base}) {
            if (!tags.contains(wanted, Qt::CaseInsensitive)) {
                tags.append(wanted);
            }
        }
    }
    if (tags.isEmpty()) {
        tags = {QStringLiteral("en-US"), QStringLiteral("en")};
    }
    QString header = tags.first();
    for (int i = 1; i < tags.size(); ++i) {
        // Each later language a tenth less wanted, never below a tenth.
        const int tenths = qMax(1, 10 - i);
        header += QStringLiteral(",%1;q=0.%2").arg(tags[i]).arg(tenths);
    }
    return header;
}

QString IdentityScript(const BrowserIdentity& identity) {
    QJsonArray brands;
    QJsonArray fullVersions;
    for (const auto& [brand, version] : identity.brands) {
        brands.append(
            QJsonObject{{QStringLiteral("brand"), brand}, {QStringLiteral("version"), version}});
        const bool greasy =
            brand != QLatin1String("Chromium") && brand != QLatin1String("Google Chrome");
        fullVersions.append(
            QJsonObject{{QStringLiteral("brand"), brand},
                        {QStringLiteral("version"),
                         greasy ? version + QStringLiteral(".0.0.0") : identity.fullVersion}});
    }
    const QJsonObject values{{QStringLiteral("brands"), brands},
                             {QStringLiteral("fullVersionList"), fullVersions},
                             {QStringLiteral("platform"), identity.platform},
                             {QStringLiteral("platformVersion"), identity.platformVersion},
                             {QStringLiteral("architecture"), identity.architecture},
                             {QStringLiteral("bitness"), identity.bitness},
                             {QStringLiteral("uaFullVersion"), identity.fullVersion}};
    // On the prototypes, where the engine's own getters are: the objects stay
    // what they were (a NavigatorUAData, a Navigator), only their answers change.
    return QStringLiteral(R"js((function () {
  'use strict';
  var v = %1;
  function entries(list) {
    return Object.freeze(list.map(function (e) { return {brand: e.brand, version: e.version}; }));
  }
  var brands = entries(v.brands);
  function low() {
    return {brands: entries(v.brands), mobile: false, platform: v.platform};
  }
  var Data = window.NavigatorUAData;
  if (Data && Data.prototype) {
    var p = Data.prototype;
    Object.defineProperty(p, 'brands', {configurable: true, enumerable: true,
      get: function () { return brands; }});
    Object.defineProperty(p, 'mobile', {configurable: true, enumerable: true,
      get: function () { return false; }});
    Object.defineProperty(p, 'platform', {configurable: true, enumerable: true,
      get: function () { return v.platform; }});
    var known = {architecture: 1, bitness: 1, model: 1, platformVersion: 1,
                 uaFullVersion: 1, fullVersionList: 1, wow64: 1};
    Object.defineProperty(p, 'getHighEntropyValues', {configurable: true, writable: true,
      value: function getHighEntropyValues(hints) {
        if (!Array.isArray(hints)) {
          return Promise.reject(new TypeError("Failed to execute 'getHighEntropyValues' on " +
              "'NavigatorUAData': The provided value cannot be converted to a sequence."));
        }
        var out = low();
        hints.forEach(function (h) {
          if (!known[h]) return;
          if (h === 'model') out.model = '';
          else if (h === 'wow64') out.wow64 = false;
          else if (h === 'fullVersionList') out.fullVersionList = entries(v.fullVersionList);
          else out[h] = v[h];
        });
        return Promise.resolve(out);
      }});
    Object.defineProperty(p, 'toJSON', {configurable: true, writable: true,
      value: function toJSON() { return low(); }});
  }
  if (navigator.webdriver && window.Navigator) {
    Object.defineProperty(Navigator.prototype, 'webdriver', {configurable: true, enumerable: true,
      get: function () { return false; }});
  }
})();)js")
        .arg(QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
}

void PresentAsChrome(QWebEngineProfile* profile, const BrowserIdentity& identity) {
    profile->setHttpUserAgent(identity.userAgent);
    // The engine shows the page its languages but sends no Accept-Language
    // of its own, which no browser omits.
    profile->setHttpAcceptLanguage(AcceptLanguageOf(QLocale::system().uiLanguages()));
    profile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    QWebEngineScript script;
    script.setName(QStringLiteral("velmora-browser-identity"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(IdentityScript(identity));
    profile->scripts()->insert(script);
}

void AddClientHints(QWebEngineUrlRequestInfo& info, const BrowserIdentity& identity) {
    if (identity.brands.isEmpty() || !IsSecureOrigin(info.requestUrl())) {
        return;
    }
    // In whatever order the engine puts added headers: it does not keep ours.
    info.setHttpHeader("sec-ch-ua", BrandsHeader(identity));
    info.setHttpHeader("sec-ch-ua-mobile", "?0");
    info.setHttpHeader("sec-ch-ua-platform", Quoted(identity.platform));
}

}  // namespace velmora::browser
