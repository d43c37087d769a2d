// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// Help pages from a compiled HTML help file (".chm"): the file's pages are
// taken out once into a private cache folder ($XDG_CACHE_HOME/<application>/help,
// mode 0700), so that pictures and links between pages work, and the topic's
// page is opened by the desktop's browser.
#pragma once

#include <QUrl>

#include <filesystem>
#include <functional>
#include <string>

namespace ui {

// Opens the page topic + ".html" of `helpFile` (an empty topic: the file's
// first page). False with `error` naming the missing or unreadable file, or
// the topic the file lacks.
bool OpenHelpTopic(const std::filesystem::path& helpFile, const std::string& topic, std::string* error);

// What opens the page (the desktop: QDesktopServices); tests put in their own.
// Returns the one it replaces; an empty function puts the desktop back.
using HelpPageOpener = std::function<bool(const QUrl& page)>;
HelpPageOpener SetHelpPageOpener(HelpPageOpener opener);

} // namespace ui
