// Loads the browser engine plugin, beside the program or installed with it,
// the first time a seller signs in or fetches through it: Qt WebEngine never
// slows the start or weighs on the memory of a seller who does not use it.
#pragma once

#include <QString>

#include <memory>

#include "browser/browser_engine.h"

namespace velmora::app {

struct LoadedEngine {
    browser::BrowserEngineFactory* factory = nullptr;  // lives until the program ends
    QString problem;                                   // why there is none, in plain words
};

// The plugin's file name, as the build names it.
QString BrowserEngineFileName();

// Loads the plugin from `folder` (empty: beside the program, or in
// lib/velmora of an installed tree). The OpenGL context the engine shares
// with the window is made first, if the program has none yet.
LoadedEngine LoadBrowserEngine(const QString& folder);

// The engine, made on this thread (the window thread), for shared owners: the
// window, the fetch session and the checks under way, which hold it through its
// fetcher. Qt WebEngine's objects must end on the thread that made them, so
// when the last owner lets go elsewhere its end is posted to this thread's
// event loop instead (and, with no application object left to run it, the
// engine is left to the process's exit rather than torn down on a worker).
std::shared_ptr<browser::BrowserEngine> ShareOnThisThread(
    std::unique_ptr<browser::BrowserEngine> engine);

// Makes the program's shared OpenGL context, as Qt does at start-up for a
// program that asks for it: made only here, a start that never uses the engine
// loads no OpenGL at all. Without it the engine, loaded after the application
// object exists, crashes on its first page. Does nothing when a shared context
// exists; a context that cannot be made (no OpenGL) leaves the engine drawing
// in software.
void ProvideSharedOpenGLContext();

}  // namespace velmora::app
