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

// Loads the plugin from `folder` (empty: the program's own folder). The
// OpenGL context the engine shares with the window is made first, if the
// program has none yet.
LoadedEngine LoadBrowserEngine(const QString& folder);

// Makes the program's shared OpenGL context, as Qt does at start-up for a
// program that asks for it: made only here, a start that never uses the engine
// loads no OpenGL at all. Without it the engine, loaded after the application
// object exists, crashes on its first page. Does nothing when a shared context
// exists; a context that cannot be made (no OpenGL) leaves the engine drawing
// in software.
void ProvideSharedOpenGLContext();

}  // namespace velmora::app
