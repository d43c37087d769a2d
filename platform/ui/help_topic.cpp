/*
 * Shows a page of a compiled help file by unpacking its pages into the user's cache and opening
 * the result as a local file. OpenHelpTopic looks the topic up first, so an unknown topic writes
 * nothing to the cache. Extract then names the cache folder and has ExtractOne called for the
 * entries; the Extraction passed along carries the folder in and brings the first page and the
 * failure flag back. Topic paths and archive names both go through CachePath before they are
 * joined to that folder.
 */
#include "platform/ui/help_topic.h"

#include <chm_lib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ui {

namespace {

HelpPageOpener& Opener()
{
    static HelpPageOpener opener;
    return opener;
}

struct ChmCloser {
    void operator()(chmFile* file) const { chm_close(file); }
};
using ChmHandle = std::unique_ptr<chmFile, ChmCloser>;

// Creates each missing folder of `folder` below `base` readable by the user only.
bool MakePrivateFolders(const std::filesystem::path& base, const std::filesystem::path& relative)
{
    std::filesystem::path folder = base;
    for (const auto& part : relative) {
        folder /= part;
        // mkdir makes one level at a time, so parents come first. Pages that share a folder bring
        // it here again, which is why an existing one is no failure.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// A page's path inside the file as a relative path that stays in the cache:
// no empty, "." or ".." part, none of the file's own system entries.
std::optional<std::filesystem::path> CachePath(std::string_view inside)
{
    // A name such as "/topics/intro.html" goes on to become topics/intro.html, while one ending in
    // a slash names a folder and holds nothing to write.
    if (!inside.starts_with('/') || inside.starts_with("/#") || inside.starts_with("/$") ||
        inside.find("::") != std::string_view::npos || inside.ends_with('/'))
        return std::nullopt;
    std::filesystem::path relative;
    inside.remove_prefix(1);
    while (!inside.empty()) {
        const std::size_t slash = inside.find('/');
        const std::string_view part = inside.substr(0, slash);
        // A doubled slash gives an empty part, so "/a//b.html" is refused. A zero byte would cut
        // the name short in the C calls that take it later.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
        relative /= std::string(part);
        inside = slash == std::string_view::npos ? std::string_view() : inside.substr(slash + 1);
    }
    if (relative.empty())
        return std::nullopt;
    return relative;
}

bool IsPage(const std::filesystem::path& relative)
{
    std::string extension = relative.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".html" || extension == ".htm";
}

struct Extraction {
    std::filesystem::path folder;
    std::filesystem::path firstPage; // relative
    bool failed = false;
};

bool WriteObject(chmFile* file, chmUnitInfo* unit, const std::filesystem::path& target)
{
    // The data goes to a side file that is renamed over the target once complete, so a reader
    // finds the old page or the whole new one, never a part.
    const std::filesystem::path temporary = target.string() + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::vector<unsigned char> buffer(64 * 1024);
    bool good = true;
    // Copies in pieces of at most 65536 bytes: an object of 150000 bytes takes two full pieces and
    // one of 18928. A read that gives nothing or a short write ends the loop as a failure. An
    // empty object skips the loop and becomes an empty file.
    for (LONGUINT64 offset = 0; good && offset < unit->length;) {
        const LONGINT64 want = static_cast<LONGINT64>(std::min<LONGUINT64>(buffer.size(), unit->length - offset));
        const LONGINT64 got = chm_retrieve_object(file, unit, buffer.data(), offset, want);
        good = got > 0 && ::write(fd, buffer.data(), static_cast<std::size_t>(got)) == got;
        offset += static_cast<LONGUINT64>(got > 0 ? got : 0);
    }
    // close() stands first so that the descriptor is released even after a failed copy; its own
    // error also counts, as a write can fail that late.
    good = ::close(fd) == 0 && good;
    if (good && std::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

int ExtractOne(chmFile* file, chmUnitInfo* unit, void* context)
{
    auto& extraction = *static_cast<Extraction*>(context);
    const auto relative = CachePath(unit->path);
    // A name that CachePath refuses is passed over, and the other entries are still unpacked.
    if (!relative)
        return CHM_ENUMERATOR_CONTINUE;
    // Remembers the first page in the archive's own order, which is shown when the caller names no
    // topic.
    if (extraction.firstPage.empty() && IsPage(*relative))
        extraction.firstPage = *relative;
    if (!MakePrivateFolders(extraction.folder, relative->parent_path()) ||
        !WriteObject(file, unit, extraction.folder / *relative)) {
        // The flag tells Extract about the failure, whatever chm_enumerate itself returns for a
        // stopped run.
        extraction.failed = true;
        return CHM_ENUMERATOR_FAILURE;
    }
    return CHM_ENUMERATOR_CONTINUE;
}

// The cache folder of this version of the help file, filled once.
bool Extract(chmFile* file, const std::filesystem::path& helpFile, Extraction& extraction, std::string* error)
{
    struct stat info {};
    if (::stat(helpFile.c_str(), &info) != 0) {
        *error = "help file not found: " + helpFile.string();
        return false;
    }
    std::filesystem::path cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
    std::string application = QCoreApplication::applicationName().toStdString();
    // The name has to serve as a single, visible folder, so an empty one, one with a slash or one
    // with a leading dot is replaced.
    if (application.empty() || application.find('/') != std::string::npos || application.starts_with('.'))
        application = "help";
    // Size and change time are part of the folder name, so an updated help file gets a new folder.
    // A guide.chm of 5000 bytes changed at 1700000000 seconds and 25 nanoseconds gives
    // "guide-5000-1700000000.25".
    const std::string version = helpFile.stem().string() + "-" + std::to_string(info.st_size) + "-" +
                                std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    const std::filesystem::path relative = std::filesystem::path(application) / "help" / version;
    extraction.folder = cache / relative;
    std::error_code ec;
    // The error is not looked at here: if the base is still missing, the first mkdir in
    // MakePrivateFolders fails and reports it.
    std::filesystem::create_directories(cache, ec);
    if (!MakePrivateFolders(cache, relative)) {
        *error = "cannot create the help cache folder " + extraction.folder.string();
        return false;
    }
    // The pages are taken out every time: a cheap step that never shows a page
    // half written by an earlier run that died.
    if (!chm_enumerate(file, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, ExtractOne, &extraction) ||
        extraction.failed) {
        *error = "cannot take the pages out of " + helpFile.string() + " into " + extraction.folder.string();
        return false;
    }
    return true;
}

} // namespace

HelpPageOpener SetHelpPageOpener(HelpPageOpener opener)
{
    // The previous opener is handed back so that the caller can restore it. An empty opener means
    // the desktop's own handler.
    HelpPageOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

bool OpenHelpTopic(const std::filesystem::path& helpFile, const std::string& topic, std::string* error)
{
    std::string ignored;
    std::string& problem = error ? *error : ignored;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(helpFile, ec)) {
        problem = "help file not found: " + helpFile.string();
        return false;
    }
    const ChmHandle file(chm_open(helpFile.c_str()));
    if (!file) {
        problem = "not a readable help file: " + helpFile.string();
        return false;
    }
    std::filesystem::path page;
    if (!topic.empty()) {
        chmUnitInfo unit{};
        // The topic is given without slash or suffix: "intro" looks up "/intro.html". A topic such
        // as "../intro" is refused by CachePath before the archive is searched.
        const std::string inside = "/" + topic + ".html";
        const auto relative = CachePath(inside);
        if (!relative || chm_resolve_object(file.get(), inside.c_str(), &unit) != CHM_RESOLVE_SUCCESS) {
            problem = "help topic not found: " + topic + " in " + helpFile.string();
            return false;
        }
        const auto stored = CachePath(unit.path); // the name as the file spells it
        // ExtractOne writes files under the archive's spelling, so the URL must use the same one
        // where the file system tells upper from lower case.
        page = stored ? *stored : *relative;
    }
    Extraction extraction;
    if (!Extract(file.get(), helpFile, extraction, &problem))
        return false;
    // Only an empty topic leaves the page unset, and firstPage is known only after Extract has
    // run. It stays empty when the archive holds no .html or .htm entry.
    if (page.empty())
        page = extraction.firstPage;
    if (page.empty()) {
        problem = "no page in the help file " + helpFile.string();
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString((extraction.folder / page).string()));
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        problem = "the desktop cannot open the help page " + (extraction.folder / page).string();
    return opened;
}

} // namespace ui
