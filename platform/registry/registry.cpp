/*
 * Stores registry keys in one ini file per hive and finds them by path. Key::Open turns a path
 * into a section name, and a Key keeps that name rather than loaded data, so each later call reads
 * the hive file again and sees what other processes have written. Changes go through EditHive,
 * which locks, reads, edits a document in memory and replaces the file. Look-ups go through
 * ReadHive, which takes the lock only when the plain read fails or finds damage. Key and value
 * names are matched with text::SameText, not byte by byte.
 */
#include "platform/registry/registry.h"

#include "platform/ini/ini_document.h"
#include "platform/registry/hive_text.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace registry {

namespace fs = std::filesystem;
using hive_text::Data;

namespace {

constexpr mode_t kFileMode = 0600;

// The first lines of a new hive file, for whoever opens it in an editor.
constexpr std::string_view kNewHiveText =
    "; Registry hive of the Nettlegard suite. One [key] section per key; values are\n"
    "; @ (the key's default) or \"name\", set to \"text\", dword:<8 hex digits> or hex:<bytes>.\n";

fs::path HivePath(Hive hive)
{
    return StoreFolder() / (std::string(HiveName(hive)) + ".ini");
}

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// An exclusive flock on the hive's lock file, held by every writer for its whole
// read-edit-replace. Readers need none: the file is only ever replaced by rename.
class HiveLock {
public:
    explicit HiveLock(const fs::path& hiveFile)
    {
        // The lock sits on a file of its own because the hive file is replaced by rename. A lock
        // on the old hive file would not stop a writer that opens the new one.
        const fs::path lockFile = hiveFile.string() + ".lock";
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
        if (fd_ < 0) {
            error_ = ErrnoText("cannot open " + lockFile.string());
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = ErrnoText("cannot lock " + lockFile.string());
                ::close(fd_);
                // Makes Held() false and keeps the destructor from closing the descriptor a second
                // time.
                fd_ = -1;
                return;
            }
        }
    }
    ~HiveLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // also drops the lock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// Reads the hive file under `lock`. A damaged file is renamed aside and reported,
// and the hive starts empty; nullopt when it cannot be read or set aside.
std::optional<std::string> ReadLocked(Hive hive, const fs::path& path, std::string* error)
{
    // The caller must already hold a HiveLock for this path; nothing here checks it. Without the
    // lock, the file moved aside could be one that a writer has just put in place.
    std::error_code ec;
    if (!fs::exists(path, ec))
        return std::string(kNewHiveText);
    auto bytes = sys::ReadFileBytes(path);
    if (!bytes) {
        *error = ErrnoText("cannot read " + path.string());
        return std::nullopt;
    }
    const auto damage = hive_text::FindDamage(hive, *bytes);
    if (!damage)
        return bytes;
    // Moving comes before starting empty. If it fails the function gives up, so a later write
    // cannot replace the only copy of the damaged text.
    const auto kept = sys::MoveAside(path, "damaged");
    if (!kept) {
        *error = path.string() + " is damaged (" + *damage + ") and cannot be set aside";
        return std::nullopt;
    }
    std::fprintf(stderr, "registry: %s is damaged (%s); it was kept as %s and the hive starts empty\n",
                 path.c_str(), damage->c_str(), kept->c_str());
    return std::string(kNewHiveText);
}

// The hive for a look-up.
std::optional<ini::IniDocument> ReadHive(Hive hive, std::string* error)
{
    const fs::path path = HivePath(hive);
    std::error_code ec;
    // A missing hive file reads as an empty hive, and no lock file is created for it.
    if (!fs::exists(path, ec))
        return ini::IniDocument();
    const auto bytes = sys::ReadFileBytes(path);
    // The usual way out takes no lock. A failed read and a damaged text both fall through to a
    // second look under the lock.
    if (bytes && !hive_text::FindDamage(hive, *bytes))
        return ini::IniDocument(*bytes);
    // Only under the lock: a writer may have replaced the file since it was read.
    const HiveLock lock(path);
    if (!lock.Held()) {
        *error = lock.Error();
        return std::nullopt;
    }
    // Reads the file again, so a good file found now is used as it is. If it is still damaged,
    // even a look-up renames it.
    auto text = ReadLocked(hive, path, error);
    if (!text)
        return std::nullopt;
    return ini::IniDocument(*text);
}

// What an edit callback reports: Unchanged counts as success but skips the write, and Failed makes
// EditHive return false.
enum class Edit { Unchanged, Changed, Failed };

// Runs `edit` on the hive under its lock and writes the result when it changed.
bool EditHive(Hive hive, const std::function<Edit(ini::IniDocument&, std::string*)>& edit, std::string* error)
{
    const fs::path path = HivePath(hive);
    std::error_code ec;
    // create_directories returns true when it made a folder, so the permissions of one that
    // already exists are left alone. This must run before HiveLock, whose lock file lives in that
    // folder.
    if (fs::create_directories(path.parent_path(), ec))
        fs::permissions(path.parent_path(), fs::perms::owner_all, ec);
    if (ec) {
        *error = "cannot create " + path.parent_path().string() + ": " + ec.message();
        return false;
    }

    const HiveLock lock(path);
    if (!lock.Held()) {
        *error = lock.Error();
        return false;
    }
    const auto text = ReadLocked(hive, path, error);
    if (!text)
        return false;
    ini::IniDocument document(*text);
    switch (edit(document, error)) {
    case Edit::Unchanged:
        return true;
    case Edit::Failed:
        return false;
    case Edit::Changed:
        break;
    }
    // `lock` is still in scope, so no other writer can get between the read above and this
    // replacement.
    return sys::AtomicWriteFile(path, document.Text(), kFileMode, error);
}

// Whether `section` is `key` itself or a key below it.
bool IsWithin(std::string_view section, std::string_view key)
{
    // Longer sections also need a backslash right after the prefix, which keeps siblings apart:
    // HKEY_CURRENT_USER\AB is not below HKEY_CURRENT_USER\A, as the byte there is B.
    if (section.size() == key.size())
        return text::SameText(section, key);
    // Case mapping keeps byte lengths, so the prefix can be cut by bytes.
    return section.size() > key.size() && section[key.size()] == '\\' &&
           text::SameText(section.substr(0, key.size()), key);
}

bool KeyExists(const ini::IniDocument& document, std::string_view section)
{
    if (section.find('\\') == std::string_view::npos)
        return true; // the hive's root
    // A key needs no header of its own: with just [HKEY_CURRENT_USER\A\B] in the file,
    // HKEY_CURRENT_USER\A exists too.
    const auto sections = document.Sections();
    return std::any_of(sections.begin(), sections.end(),
                       [&](const std::string& s) { return IsWithin(s, section); });
}

// The ini key under which `section` keeps the value `name`, as the file spells it.
std::optional<std::string> FindValueKey(const ini::IniDocument& document, std::string_view section,
                                        std::string_view name)
{
    for (std::string& key : document.Keys(section)) {
        // Names are compared decoded, since one name can be spelled in several ways: "A" and
        // "\x41" are the same value.
        const auto decoded = hive_text::DecodeName(key);
        if (decoded && text::SameText(*decoded, name))
            return std::move(key);
    }
    return std::nullopt;
}

// A section header for a key that has none yet. IniDocument adds sections only
// together with an entry, and an empty key must exist too.
void AddSection(ini::IniDocument& document, std::string_view section)
{
    std::string text = document.Text();
    // Leaves a blank line before the header. If the text lacks a final line feed, this one ends
    // its last line instead.
    if (!text.empty() && !text.ends_with("\n\n"))
        text += '\n';
    text += "[" + std::string(section) + "]\n";
    document = ini::IniDocument(text);
}

} // namespace

// These names serve both as file names and as the first part of section headers. Changing one
// would leave the existing file unread, and its old headers would count as damage.
std::string_view HiveName(Hive hive)
{
    switch (hive) {
    case Hive::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case Hive::CurrentUser: return "HKEY_CURRENT_USER";
    case Hive::LocalMachine: return "HKEY_LOCAL_MACHINE";
    }
    return "HKEY_UNKNOWN";
}

fs::path StoreFolder()
{
    // Used exactly as given, without the two subfolders added at the end.
    if (const char* folder = std::getenv("NETTLEGARD_REGISTRY"); folder && *folder)
        return fs::path(folder);
    fs::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            if (const passwd* pw = ::getpwuid(::getuid()))
                home = pw->pw_dir;
        }
        // The path copies the text, so it does not depend on the static storage behind getpwuid.
        // With neither HOME nor a passwd entry, the store lands under the working directory.
        config = fs::path(home ? home : ".") / ".config";
    }
    return config / "nettlegard-suite" / "registry";
}

Key::Key(Hive hive, std::string path, std::string section)
    : hive_(hive), path_(std::move(path)), section_(std::move(section))
{
}

std::optional<Key> Key::Open(Hive hive, std::string_view path, bool create, std::string* error)
{
    std::string problem;
    std::optional<Key> key;
    if (const auto names = hive_text::SplitKeyPath(path, &problem)) {
        std::string joined;
        for (const std::string& name : *names)
            joined += (joined.empty() ? "" : "\\") + name;
        const std::string section = hive_text::SectionName(hive, *names);
        bool exists = false;
        if (create) {
            exists = EditHive(
                hive,
                [&](ini::IniDocument& document, std::string*) {
                    // Tested under the lock, so when two processes create the same key the second
                    // finds it and writes nothing.
                    if (KeyExists(document, section))
                        return Edit::Unchanged;
                    AddSection(document, section);
                    return Edit::Changed;
                },
                &problem);
        } else if (const auto document = ReadHive(hive, &problem)) {
            exists = KeyExists(*document, section);
            if (!exists)
                problem = "no key " + section;
        }
        if (exists)
            key = Key(hive, std::move(joined), section);
    }
    if (!key && error)
        *error = problem;
    return key;
}

bool Key::DeleteTree(Hive hive, std::string_view path, std::string* error)
{
    std::string problem;
    const auto names = hive_text::SplitKeyPath(path, &problem);
    // An empty list is the root, and IsWithin would match all sections of the hive against it.
    if (names && names->empty())
        problem = "the root of " + std::string(HiveName(hive)) + " cannot be deleted";
    const bool deleted = names && !names->empty() &&
                         EditHive(
                             hive,
                             [&](ini::IniDocument& document, std::string*) {
                                 const std::string section = hive_text::SectionName(hive, *names);
                                 // Stays Unchanged when no section matches, so deleting a missing
                                 // key succeeds without rewriting the file.
                                 Edit result = Edit::Unchanged;
                                 for (const std::string& s : document.Sections()) {
                                     if (IsWithin(s, section) && document.EraseSection(s))
                                         result = Edit::Changed;
                                 }
                                 return result;
                             },
                             &problem);
    if (!deleted && error)
        *error = problem;
    return deleted;
}

namespace {

// The value `name` of `section`, decoded; nullopt (with `error` set) when absent.
std::optional<Data> ReadValue(Hive hive, const std::string& section, std::string_view name, std::string* error)
{
    const auto document = ReadHive(hive, error);
    if (!document)
        return std::nullopt;
    // Checked before the value, so that the message tells a missing key from a missing value.
    if (!KeyExists(*document, section)) {
        *error = "no key " + section;
        return std::nullopt;
    }
    const auto key = FindValueKey(*document, section, name);
    const auto field = key ? document->Value(section, *key) : std::nullopt;
    if (!field) {
        *error = "no value \"" + std::string(name) + "\" in " + section;
        return std::nullopt;
    }
    // FindDamage has checked every value line of the file.
    return hive_text::DecodeData(*field);
}

template <class T>
std::optional<T> ReadTyped(Hive hive, const std::string& section, std::string_view name, std::string* error)
{
    auto data = ReadValue(hive, section, name, error);
    if (!data)
        return std::nullopt;
    // There is no conversion between types: a dword read through GetString fails with the message
    // below.
    if (auto* value = std::get_if<T>(&*data))
        return std::move(*value);
    *error = "the value \"" + std::string(name) + "\" in " + section + " is of another type";
    return std::nullopt;
}

bool WriteValue(Hive hive, const std::string& section, std::string_view name, const Data& data, std::string* error)
{
    return EditHive(
        hive,
        [&](ini::IniDocument& document, std::string* why) {
            // The key may have been deleted since Open. SetValue would bring its section back, so
            // the write is refused.
            if (!KeyExists(document, section)) {
                *why = "the key " + section + " was deleted";
                return Edit::Failed;
            }
            // An existing value keeps its spelling in the file: setting "path" where the file has
            // "Path" updates that entry and adds no second one.
            const auto key = FindValueKey(document, section, name);
            return document.SetValue(section, key ? *key : hive_text::EncodeName(name), hive_text::EncodeData(data))
                       ? Edit::Changed
                       : Edit::Unchanged;
        },
        error);
}

} // namespace

std::optional<std::string> Key::GetString(std::string_view name) const
{
    // Cleared first, so that after the call lastError_ tells about this call alone.
    lastError_.clear();
    return ReadTyped<std::string>(hive_, section_, name, &lastError_);
}

std::optional<std::uint32_t> Key::GetDword(std::string_view name) const
{
    lastError_.clear();
    return ReadTyped<std::uint32_t>(hive_, section_, name, &lastError_);
}

std::optional<std::vector<std::uint8_t>> Key::GetBinary(std::string_view name) const
{
    lastError_.clear();
    return ReadTyped<std::vector<std::uint8_t>>(hive_, section_, name, &lastError_);
}

bool Key::SetString(std::string_view name, std::string_view value)
{
    lastError_.clear();
    return WriteValue(hive_, section_, name, Data(std::string(value)), &lastError_);
}

bool Key::SetDword(std::string_view name, std::uint32_t value)
{
    lastError_.clear();
    return WriteValue(hive_, section_, name, Data(value), &lastError_);
}

bool Key::SetBinary(std::string_view name, std::span<const std::uint8_t> value)
{
    lastError_.clear();
    return WriteValue(hive_, section_, name, Data(std::vector<std::uint8_t>(value.begin(), value.end())),
                      &lastError_);
}

bool Key::DeleteValue(std::string_view name)
{
    lastError_.clear();
    return EditHive(
        hive_,
        [&](ini::IniDocument& document, std::string*) {
            const auto key = FindValueKey(document, section_, name);
            // A value that is not there counts as deleted, and the file is not written.
            return key && document.DeleteKey(section_, *key) ? Edit::Changed : Edit::Unchanged;
        },
        &lastError_);
}

std::vector<std::string> Key::Subkeys() const
{
    lastError_.clear();
    std::vector<std::string> names;
    // On failure the list is empty, as it is for a key without subkeys; a text in lastError_ marks
    // the failure.
    const auto document = ReadHive(hive_, &lastError_);
    if (!document)
        return names;
    for (const std::string& s : document->Sections()) {
        // An equal length means the key itself or an unrelated one. What remains is longer and has
        // a backslash after the prefix, so size() + 1 below stays in range.
        if (s.size() == section_.size() || !IsWithin(s, section_))
            continue;
        const std::string_view below = std::string_view(s).substr(section_.size() + 1);
        const std::string_view name = below.substr(0, below.find('\\'));
        // Several sections can lead to one child: for key A, both A\B and A\B\C give B. The first
        // spelling met is kept.
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return text::SameText(n, name); }))
            names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return text::CompareText(a, b) < 0; });
    return names;
}

std::vector<std::string> Key::ValueNames() const
{
    lastError_.clear();
    std::vector<std::string> names;
    const auto document = ReadHive(hive_, &lastError_);
    if (!document)
        return names;
    for (const std::string& key : document->Keys(section_)) {
        // The default value appears in the list as an empty name.
        if (auto name = hive_text::DecodeName(key))
            names.push_back(std::move(*name));
    }
    return names;
}

} // namespace registry
