/*
 * Answers look-ups and makes edits on a parsed copy of an ini file, kept in step with the disk.
 * Reads lock mutex_, let Refresh parse the file again if its stamp differs from the last one, and
 * then ask document_. Edits go through Change, which works on a copy, writes it atomically and
 * only then adopts it. A failed read leaves readError_ set, and that blocks writing until a later
 * read succeeds.
 */
#include "platform/ini/ini.h"

#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <cstdint>

namespace ini {

namespace {

// Integer text as the settings files hold it: an optional sign, then decimal
// digits, or hex digits after "$" or "0x". Hex covers 32 bits and wraps
// ("$FFFFFFFF" is -1), as the original programs' conversion does.
std::optional<int> ParseInteger(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.starts_with('$')) {
        base = 16;
        s.remove_prefix(1);
    } else if (s.starts_with("0x") || s.starts_with("0X")) {
        base = 16;
        s.remove_prefix(2);
    }
    // A sign or prefix with no digits, such as "-" or "$", is not a number.
    if (s.empty())
        return std::nullopt;
    // Decimal keeps to the range of int, so "-2147483648" passes and "2147483648" does not; hex
    // may use all 32 bits.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    std::uint64_t magnitude = 0;
    for (const char c : s) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checking after each digit keeps the magnitude below 2^36 even in hex, so the 64-bit sum
        // cannot overflow however long the text is.
        if (magnitude > limit)
            return std::nullopt;
    }
    const auto bits = static_cast<std::uint32_t>(magnitude);
    // Negated as unsigned, because 2147483648 has no positive int: 0 - 0x80000000 is 0x80000000
    // again, which converts to the lowest int.
    return static_cast<int>(negative ? 0u - bits : bits);
}

// Like the Windows profile functions, reads drop one pair of quotes (" or ')
// around a whole value; "a "b" c" keeps its inner quotes. This lets a value
// keep blanks at its ends: Key=" text ".
std::string Unquoted(std::string value)
{
    // The size check keeps a lone quote, which is both first and last character, from counting as
    // a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

IniFile::IniFile(std::filesystem::path path, std::optional<mode_t> mode, text::LegacyDecoder legacy)
    : path_(std::move(path)), mode_(mode), legacy_(std::move(legacy))
{
}

sys::FileStamp IniFile::Look(std::string& problem) const
{
    return sys::StampOf(path_, &problem);
}

void IniFile::Refresh() const
{
    // The stamp is taken before and after reading, and the text is trusted to match it only when
    // both agree. The last attempt takes what it got, so a busy file cannot hold the caller here.
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        std::string problem;
        const sys::FileStamp before = Look(problem);
        if (stamp_ && *stamp_ == before && problem.empty())
            return;
        // With no problem reported, the file is simply missing: it reads as empty and readError_
        // stays empty, so a write may create it. Otherwise the error is kept for Change to refuse
        // on.
        if (!before.exists || !problem.empty()) {
            document_ = IniDocument();
            readError_ = problem;
            stamp_ = before;
            return;
        }
        std::optional<std::string> contents = text::ReadTextFile(path_, legacy_);
        const sys::FileStamp after = Look(problem);
        if (after != before && attempt < kAttempts)
            continue; // replaced while we read it
        document_ = contents ? IniDocument(*contents) : IniDocument();
        readError_ = contents ? "" : "cannot read " + path_.string();
        // A file that keeps changing is read again at the next call.
        stamp_ = after == before ? std::optional<sys::FileStamp>(before) : std::nullopt;
        return;
    }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::lock_guard lock(mutex_);
    Refresh();
    std::optional<std::string> value = document_.Value(section, key);
    return value ? Unquoted(std::move(*value)) : std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    std::lock_guard lock(mutex_);
    Refresh();
    const std::optional<std::string> value = document_.Value(section, key);
    // The default serves both for an absent value and for text that is not a number.
    return value ? ParseInteger(Unquoted(*value)).value_or(defaultValue) : defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Takes no lock here, since ReadInteger locks mutex_ itself and a std::mutex cannot be locked
    // twice by one thread. Text such as "yes" is no integer and gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const
{
    std::lock_guard lock(mutex_);
    Refresh();
    return document_.Keys(section);
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(std::string_view section) const
{
    std::lock_guard lock(mutex_);
    Refresh();
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::string& key : document_.Keys(section)) {
        std::string value = Unquoted(document_.Value(section, key).value_or(""));
        entries.emplace_back(std::move(key), std::move(value));
    }
    return entries;
}

bool IniFile::SectionExists(std::string_view section) const
{
    std::lock_guard lock(mutex_);
    Refresh();
    return document_.HasSection(section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    std::lock_guard lock(mutex_);
    Refresh();
    return document_.HasKey(section, key);
}

template <typename Edit>
bool IniFile::Change(Edit edit)
{
    std::lock_guard lock(mutex_);
    Refresh();
    if (!readError_.empty()) {
        // Writing now would replace a file we could not read with our few entries.
        lastError_ = readError_ + "; not written";
        return false;
    }
    // Edits a copy, so that after a failed write document_ still matches the file on disk.
    IniDocument changed = document_;
    // A file with the wrong permissions is rewritten even when the edit changes nothing: with
    // mode_ 0600 and a file at 0644, storing the same value again still writes.
    const bool modeWrong = mode_ && stamp_ && stamp_->exists && stamp_->mode != *mode_;
    if (!edit(changed) && !modeWrong) {
        lastError_.clear();
        return true;
    }
    std::string error;
    if (!sys::AtomicWriteFile(path_, changed.Text(), mode_, &error)) {
        lastError_ = error;
        return false;
    }
    document_ = std::move(changed);
    std::string problem;
    // Remembers the stamp of our own write, so the next call does not parse it again. If the file
    // has vanished meanwhile, the empty stamp makes the next call look afresh.
    const sys::FileStamp written = Look(problem);
    stamp_ = written.exists ? std::optional<sys::FileStamp>(written) : std::nullopt;
    lastError_.clear();
    return true;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // Checked before Change, so a refused entry neither reads nor writes the file. The lock covers
    // this branch only, because Change takes mutex_ itself.
    if (std::optional<std::string> why = IniDocument::CheckEntry(section, key, value)) {
        std::lock_guard lock(mutex_);
        lastError_ = "cannot store in " + path_.string() + ": " + *why;
        return false;
    }
    return Change([&](IniDocument& document) { return document.SetValue(section, key, value); });
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::EraseSection(std::string_view section)
{
    // Erasing a section that is not there changes nothing and still answers true; the result tells
    // whether the file is as wanted, not whether anything was removed.
    return Change([&](IniDocument& document) { return document.EraseSection(section); });
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    // An absent key counts as success too, as in EraseSection.
    return Change([&](IniDocument& document) { return document.DeleteKey(section, key); });
}

std::string IniFile::LastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

} // namespace ini
