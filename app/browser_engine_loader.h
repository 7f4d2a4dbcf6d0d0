// Loads the browser engine plugin from the program's folder the first time a
// seller signs in or fetches through it: Qt WebEngine never slows the start
// or weighs on the memory of a seller who does not use it.
#pragma once

#include <QString>

#include "browser/browser_engine.h"

namespace velmora::app {

struct LoadedEngine {
    browser::BrowserEngineFactory* factory = nullptr;  // lives until the program ends
    QString problem;                                   // why there is none, in plain words
};

// The plugin's file name, as the build names it.
QString BrowserEngineFileName();

// Loads the plugin from `folder` (empty: the program's own folder).
LoadedEngine LoadBrowserEngine(const QString& folder);

}  // namespace velmora::app
