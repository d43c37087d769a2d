/*
 * Holds an ini text as a list of lines and derives look-up tables from it. The constructor splits
 * the text, then Index() runs ParseLine() over every line and fills sections_ and bySection_,
 * which the queries search through FindSection() and FindEntry(). Edits change lines_ first and
 * then run Index() again, so a pointer, reference or line number taken from the tables is stale
 * after an edit. Names pass through Fold() both when the tables are filled and when they are
 * searched.
 */
#include "platform/ini/ini_document.h"

#include "platform/text/text.h"

#include <algorithm>

namespace ini {

namespace {

// Drops what text::Trim drops (blanks and control characters at either end)
// without copying: language files have thousands of lines to split.
std::string_view TrimView(std::string_view s)
{
    // The cast matters where char is signed: the first byte of "Я" is 0xD0, which would compare as
    // -48 and be trimmed as a blank.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Sections and keys are looked up by their lower-case form; plain ASCII names,
// nearly all of them, skip the UTF-8 decoding.
std::string Fold(std::string_view name)
{
    name = TrimView(name);
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string folded(name);
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return folded;
    }
    return text::LowerCase(name);
}

// The views hold only while the parsed line stays alive and unchanged, so Index() copies what it
// keeps. A missing value tells "K" from "K=", whose value is empty.
struct ParsedLine {
    enum Kind { Other, Header, Entry } kind = Other;
    std::string_view name; // section name or key, a view into the line
    std::optional<std::string_view> value;
};

ParsedLine ParseLine(std::string_view line)
{
    const std::string_view trimmed = TrimView(line);
    ParsedLine parsed;
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#')
        return parsed;
    if (trimmed[0] == '[') {
        // The last bracket closes the header, so "[x]y]" names the section "x]y" and text after
        // that bracket is ignored. Without one the line stays Other, even if it holds "=", and the
        // current section goes on.
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos) {
            parsed.kind = ParsedLine::Header;
            parsed.name = TrimView(trimmed.substr(1, close - 1));
        }
        return parsed;
    }
    const std::size_t equals = trimmed.find('=');
    // With no "=" the position is npos and substr takes the whole line as the key. "=v" gives an
    // empty name and stays Other.
    parsed.name = TrimView(trimmed.substr(0, equals));
    if (equals != std::string_view::npos)
        parsed.value = TrimView(trimmed.substr(equals + 1));
    if (!parsed.name.empty())
        parsed.kind = ParsedLine::Entry;
    return parsed;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

IniDocument::IniDocument(std::string_view text)
{
    std::size_t start = 0;
    // A final line feed starts no further empty line: "a\n" and "a" both give one line, and Text()
    // ends it either way.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Only the first line decides the ending style, since lines_ is empty just until that line
        // is stored.
        if (end == std::string_view::npos)
            end = text.size();
        else if (lines_.empty() && end > 0 && text[end - 1] == '\r')
            eol_ = "\r\n";
        std::string_view line = text.substr(start, end - start);
        while (line.ends_with('\r'))
            line.remove_suffix(1);
        lines_.emplace_back(line);
        start = end + 1;
    }
    Index();
}

void IniDocument::Index()
{
    sections_.clear();
    bySection_.clear();
    // An index, not a pointer, because sections_ may reallocate when a section is added.
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine parsed = ParseLine(lines_[i]);
        if (parsed.kind == ParsedLine::Header) {
            // A new header ends the block before it; the last block keeps the end it was opened
            // with, lines_.size().
            if (current)
                sections_[*current].blocks.back().second = i;
            const auto [it, added] = bySection_.try_emplace(Fold(parsed.name), sections_.size());
            if (added) {
                sections_.emplace_back();
                sections_.back().name = parsed.name;
                sections_.back().insertAfter = i;
            }
            current = it->second;
            sections_[*current].blocks.emplace_back(i, lines_.size());
        } else if (parsed.kind == ParsedLine::Entry && current) {
            Section& section = sections_[*current];
            // Later blocks leave this alone, so new keys join the first block: in [A], x=1, [B],
            // y=2, [a], z=3 it stays 1 for "a".
            if (section.blocks.size() == 1)
                section.insertAfter = i;
            // A later duplicate is not stored, yet in the first block its line has already moved
            // insertAfter, so new keys go below it.
            if (section.byKey.try_emplace(Fold(parsed.name), section.entries.size()).second) {
                std::optional<std::string> value;
                if (parsed.value)
                    value.emplace(*parsed.value);
                section.entries.push_back(Entry{std::string(parsed.name), std::move(value), i});
            }
        }
    }
}

const IniDocument::Section* IniDocument::FindSection(std::string_view section) const
{
    const auto it = bySection_.find(Fold(section));
    return it == bySection_.end() ? nullptr : &sections_[it->second];
}

const IniDocument::Entry* IniDocument::FindEntry(std::string_view section, std::string_view key) const
{
    const Section* found = FindSection(section);
    if (!found)
        return nullptr;
    const auto it = found->byKey.find(Fold(key));
    return it == found->byKey.end() ? nullptr : &found->entries[it->second];
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const
{
    const Entry* entry = FindEntry(section, key);
    return entry ? entry->value : std::nullopt;
}

bool IniDocument::HasKey(std::string_view section, std::string_view key) const
{
    return FindEntry(section, key) != nullptr;
}

bool IniDocument::HasSection(std::string_view section) const
{
    return FindSection(section) != nullptr;
}

std::vector<std::string> IniDocument::Sections() const
{
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& section : sections_)
        names.push_back(section.name);
    return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const Section* found = FindSection(section)) {
        keys.reserve(found->entries.size());
        for (const Entry& entry : found->entries)
            keys.push_back(entry.key);
    }
    return keys;
}

// Section and key are checked trimmed, as SetValue() writes them. The value is checked whole, so
// "cr\r" is refused although reading would drop the CR.
std::optional<std::string> IniDocument::CheckEntry(std::string_view section, std::string_view key,
                                                   std::string_view value)
{
    const std::string name(TrimView(section));
    const std::string ident(TrimView(key));
    if (name.empty())
        return "empty section name";
    if (HasLineBreak(name))
        return "line break in section name";
    if (ident.empty())
        return "empty key";
    if (HasLineBreak(ident))
        return "line break in key";
    if (ident.find('=') != std::string::npos)
        return "\"=\" in key \"" + ident + "\"";
    if (ident[0] == '[' || ident[0] == ';' || ident[0] == '#')
        return "key \"" + ident + "\" would read as a section header or comment";
    if (HasLineBreak(value))
        return "line break in the value of \"" + ident + "\"";
    return std::nullopt;
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    if (CheckEntry(section, key, value))
        return false;
    const std::string line = std::string(TrimView(key)) + "=" + std::string(value);
    if (const Section* found = FindSection(section)) {
        if (const auto it = found->byKey.find(Fold(key)); it != found->byKey.end()) {
            const Entry& entry = found->entries[it->second];
            // The stored value is trimmed, so writing " 5 " over "5" is no change. A key without
            // "=" equals no value, so writing "" turns "K" into "K=".
            if (entry.value == TrimView(value))
                return false;
            // Keep the key as the file spells it.
            lines_[entry.line] = entry.key + "=" + std::string(value);
        } else {
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(found->insertAfter + 1), line);
        }
    } else {
        if (!lines_.empty() && !TrimView(lines_.back()).empty())
            lines_.emplace_back();
        lines_.push_back("[" + std::string(TrimView(section)) + "]");
        lines_.push_back(line);
    }
    Index();
    return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key)
{
    const std::string folded = Fold(key);
    const Section* found = FindSection(section);
    if (!found || !found->byKey.contains(folded))
        return false;
    // The tables know only the first entry of a key, and dropping that alone would let a duplicate
    // take its place, so every block is parsed again. Lines are marked first because removing them
    // here would shift the numbers in blocks.
    std::vector<bool> drop(lines_.size(), false);
    for (const auto& [header, end] : found->blocks) {
        for (std::size_t i = header + 1; i < end; ++i) {
            const ParsedLine parsed = ParseLine(lines_[i]);
            drop[i] = parsed.kind == ParsedLine::Entry && Fold(parsed.name) == folded;
        }
    }
    DropLines(drop);
    return true;
}

bool IniDocument::EraseSection(std::string_view section)
{
    const Section* found = FindSection(section);
    if (!found)
        return false;
    std::vector<bool> drop(lines_.size(), false);
    for (const auto& [header, end] : found->blocks)
        std::fill(drop.begin() + static_cast<std::ptrdiff_t>(header), drop.begin() + static_cast<std::ptrdiff_t>(end), true);
    DropLines(drop);
    return true;
}

// Needs one flag for each line. The lines kept are moved in order, and the new index replaces line
// numbers that no longer fit.
void IniDocument::DropLines(const std::vector<bool>& drop)
{
    std::vector<std::string> kept;
    kept.reserve(lines_.size());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!drop[i])
            kept.push_back(std::move(lines_[i]));
    }
    lines_ = std::move(kept);
    Index();
}

std::string IniDocument::Text() const
{
    std::size_t size = 0;
    for (const std::string& line : lines_)
        size += line.size() + eol_.size();
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines_) {
        text += line;
        text += eol_;
    }
    return text;
}

} // namespace ini
