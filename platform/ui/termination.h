// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// The end of the process from outside: SIGTERM (the desktop session ends, the system shuts
// down), SIGHUP (the terminal closed) and SIGINT (Ctrl+C). Instead of dying at once, the program
// hears of it on the window thread, through its event loop, and can save and end cleanly.
#pragma once

#include <functional>

namespace ui {

// From now on these signals run `handler` on the window thread (a later call replaces it). Call
// once the QApplication exists.
void OnTerminationSignal(std::function<void()> handler);

} // namespace ui
