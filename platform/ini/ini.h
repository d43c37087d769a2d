// platform/ini: ini files with Windows profile rules. Uses platform/text and platform/sys.
//
// Ini files as the programs use them: settings files ("misc.ini", "language.ini"...)
// and the big language files, read and written with the Windows profile rules
// of IniDocument.
#pragma once

#include "platform/ini/ini_document.h"
#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ini {

// One ini file on disk. Like the Windows profile functions it holds no stale
// copy: every call first checks whether the file changed on disk (one stat) and
// reads it again when it did, and every write goes to disk at once, atomically
// (temporary file, fsync, rename), so a crash leaves the old or the new file.
// A missing file reads as empty and is created by the first write. The file is
// read as UTF-8 (when it is not valid UTF-8: through the legacy decoder, by
// default Windows-1251) and written as UTF-8.
// Look-ups use an index built when the file is read, so a language file with
// thousands of keys answers each one at once. Safe to share between threads.
class IniFile {
public:
    // `mode` sets the permissions the file gets at every write (0600 for a file
    // with secrets); without it an existing file keeps its mode and a new one
    // gets 0666 less the umask. `legacy` decodes a file that is not UTF-8.
    explicit IniFile(std::filesystem::path path, std::optional<mode_t> mode = std::nullopt,
                     text::LegacyDecoder legacy = {});

    const std::filesystem::path& Path() const { return path_; }

    // The value, or `defaultValue` when the key is absent or has no "=". As with
    // the Windows profile functions, one pair of quotes (" or ') around the whole
    // value is dropped, so Key=" padded " reads as " padded ". Every read below
    // takes values this way.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Decimal, or hexadecimal after "$" or "0x", with an optional sign; anything
    // else (or a number outside 32 bits) gives `defaultValue`.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // True for any integer other than 0 (see ReadInteger).
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // The keys of a section in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Key and value of every entry of a section in file order (a key without
    // "=" comes with an empty value).
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Writes answer false when the file could not be written (LastError says
    // why) or the entry cannot be stored (see IniDocument::CheckEntry); the file
    // is then as it was. A write that changes nothing does not touch the file.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int value);
    // Writes "1" or "0".
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool EraseSection(std::string_view section);
    bool DeleteKey(std::string_view section, std::string_view key);

    // Why the last failed write failed; empty after a successful one.
    std::string LastError() const;

private:
    // The file's stamp; `problem` tells why an existing file cannot be read.
    sys::FileStamp Look(std::string& problem) const;
    // Reads the file again when it changed on disk. Callers hold mutex_.
    void Refresh() const;
    // Applies `edit` to a copy of the document and writes it out.
    template <typename Edit> bool Change(Edit edit);

    const std::filesystem::path path_;
    const std::optional<mode_t> mode_;
    const text::LegacyDecoder legacy_;
    mutable std::mutex mutex_;
    mutable IniDocument document_;
    mutable std::optional<sys::FileStamp> stamp_; // nullopt until first read
    mutable std::string readError_;      // set when the file exists but cannot be read
    std::string lastError_;
};

} // namespace ini
