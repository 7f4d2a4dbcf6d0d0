// Cookies between the engine's store and our cookie jar: the same cookie in
// Qt's form and in the jar's line form, field for field.
#pragma once

#include <QNetworkCookie>
#include <QUrl>

#include "web/cookie_jar.h"

namespace velmora::browser {

web::JarCookie JarCookieOf(const QNetworkCookie& cookie);
QNetworkCookie NetworkCookieOf(const web::JarCookie& cookie);
// The address a jar cookie is set for when seeding a store: its host over
// https when it is secure, else http.
QUrl OriginOf(const web::JarCookie& cookie);

}  // namespace velmora::browser
