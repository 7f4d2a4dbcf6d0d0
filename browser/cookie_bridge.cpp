/*
 * Converts one cookie between Qt's QNetworkCookie and the jar's JarCookie in both directions, and
 * gives the address a jar cookie is seeded for. A leading dot on the domain carries
 * includeSubdomains, an empty path becomes "/", and an expiry of 0 stands for a session cookie.
 */
#include "browser/cookie_bridge.h"

#include <QDateTime>

namespace velmora::browser {

web::JarCookie JarCookieOf(const QNetworkCookie& cookie) {
    web::JarCookie jar;
    jar.domain = cookie.domain().toStdString();
    // A domain cookie is written with its leading dot; a host-only cookie without.
    jar.includeSubdomains = jar.domain.starts_with('.');
    jar.path = cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
    jar.secure = cookie.isSecure();
    jar.httpOnly = cookie.isHttpOnly();
    // NetworkCookieOf sets an expiration date only for an expiry above 0, so 0 reads back as a
    // session cookie.
    jar.expiry = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
    jar.name = cookie.name().toStdString();
    jar.value = cookie.value().toStdString();
    return jar;
}

QNetworkCookie NetworkCookieOf(const web::JarCookie& jar) {
    QNetworkCookie cookie(QByteArray::fromStdString(jar.name),
                          QByteArray::fromStdString(jar.value));
    std::string domain = jar.domain;
    // With includeSubdomains, "example.com" becomes ".example.com", a domain cookie; without it
    // the domain stays as it is, host-only.
    if (jar.includeSubdomains && !domain.starts_with('.')) {
        domain.insert(domain.begin(), '.');
    }
    cookie.setDomain(QString::fromStdString(domain));
    cookie.setPath(QString::fromStdString(jar.path.empty() ? std::string("/") : jar.path));
    cookie.setSecure(jar.secure);
    cookie.setHttpOnly(jar.httpOnly);
    if (jar.expiry > 0) {
        cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(jar.expiry));
    }
    return cookie;
}

QUrl OriginOf(const web::JarCookie& jar) {
    std::string host = jar.domain;
    // Every leading dot goes, so ".shop.example" gives the host "shop.example".
    while (host.starts_with('.')) {
        host.erase(host.begin());
    }
    QUrl url;
    url.setScheme(jar.secure ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QString::fromStdString(host));
    url.setPath(QStringLiteral("/"));
    return url;
}

}  // namespace velmora::browser
