// The registry: hierarchical keys with typed values, kept per user in text files.
// Holds COM class registrations and the programs' registry settings; uses
// platform/ini (each hive is one ini text) and platform/sys (atomic writes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

// Each hive is one file in the store folder, named after the hive ("HKEY_CURRENT_USER.ini"):
// one "[HIVE\key\path]" section per key, one line per value:
//   @="text"               the key's default value (named "" in this interface)
//   "Name"=dword:000000fa  a 32-bit number
//   "Name"=hex:01,ff       binary data
// Key and value names are compared without regard to case. Every change locks the
// hive (flock on "<file>.lock"), re-reads it, edits it and replaces it atomically, so
// several processes may write at once. A hive file that cannot be read as one is
// never overwritten: it is renamed aside ("<file>.damaged-<time>"), reported on
// standard error, and the hive starts empty.
enum class Hive { ClassesRoot, CurrentUser, LocalMachine };

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE".
std::string_view HiveName(Hive hive);

// The folder of the hive files: $NETTLEGARD_REGISTRY when set (tests point it at a
// temporary folder), else $XDG_CONFIG_HOME/nettlegard-suite/registry, else
// ~/.config/nettlegard-suite/registry. Created (mode 0700) by the first write.
std::filesystem::path StoreFolder();

// An open key. Paths are names joined by "\" ("CLSID\{...}\InprocServer32"); a
// leading or trailing "\" is ignored and "" is the hive's root. A key exists while
// it or a key below it exists. A Key holds no copy of the data: every call reads or
// edits the hive file, so it sees what other processes wrote.
class Key {
public:
    // The key `path` of `hive`; with `create`, missing keys on the way are made.
    // nullopt (with `error` set) when it does not exist, the path is not valid (an
    // empty name, a control character, a name with blanks at either end) or the
    // store cannot be read or written.
    static std::optional<Key> Open(Hive hive, std::string_view path, bool create = false,
                                   std::string* error = nullptr);

    // Removes the key `path` with all its values and every key below it. True when
    // it is gone afterwards (a key that did not exist counts); false when the store
    // could not be written or `path` names the root.
    static bool DeleteTree(Hive hive, std::string_view path, std::string* error = nullptr);

    Hive hive() const { return hive_; }
    // The path as given to Open, without leading or trailing "\".
    const std::string& Path() const { return path_; }

    // Reads answer nullopt when the value is absent or of another type.
    std::optional<std::string> GetString(std::string_view name) const;
    std::optional<std::uint32_t> GetDword(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> GetBinary(std::string_view name) const;

    // Writes create or replace the value; false when the key was deleted meanwhile
    // or the store cannot be written. Any byte string is stored as it is.
    bool SetString(std::string_view name, std::string_view value);
    bool SetDword(std::string_view name, std::uint32_t value);
    bool SetBinary(std::string_view name, std::span<const std::uint8_t> value);

    // True when the value is gone afterwards (an absent value counts).
    bool DeleteValue(std::string_view name);

    // Names of the keys directly below this one, sorted without regard to case.
    std::vector<std::string> Subkeys() const;
    // Names of this key's values in file order ("" for the default value).
    std::vector<std::string> ValueNames() const;

    // Why the last call that failed or found nothing did so.
    const std::string& LastError() const { return lastError_; }

private:
    Key(Hive hive, std::string path, std::string section);

    Hive hive_;
    std::string path_;
    std::string section_; // the hive file's section of this key
    mutable std::string lastError_;
};

} // namespace registry
