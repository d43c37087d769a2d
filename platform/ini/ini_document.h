// An ini text in memory, read and edited the way the Windows profile functions do:
// "[Section]" headers, "Key=Value" entries, sections and keys compared without
// regard to case (Cyrillic too). Edits touch only the lines they concern, so
// comments, blank lines and the order of everything else survive a rewrite.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ini {

// Reading rules:
// - Blanks and control characters around section names, keys and values are
//   dropped; everything else in a value is kept whole, commas, quotes and "=" too.
// - A line beginning with ";" or "#" is a comment. A line without "=" inside a
//   section is a key without a value: it is listed, but reads give the default.
// - Entries before the first section header belong to no section and are never read.
// - Several blocks with the same section name form one section; of several
//   entries with the same key the first one counts.
class IniDocument {
public:
    IniDocument() = default;
    // `text` is UTF-8; a file's line ending style (LF or CR LF) is kept.
    explicit IniDocument(std::string_view text);

    // The value of an entry as written (trimmed, quotes kept; IniFile's reads
    // drop surrounding quotes); nullopt when the key is absent or has no "=".
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // Section names and the keys of one section, in file order, each once.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    // Why `section`/`key`/`value` cannot be stored so that they read back
    // (empty name, "=" in a key, a line break...); nullopt when they can.
    static std::optional<std::string> CheckEntry(std::string_view section, std::string_view key,
                                                 std::string_view value);

    // Each edit answers whether the text changed. SetValue replaces the entry's
    // line, or adds the entry after the last one of its section, or appends a new
    // section at the end; it refuses (false) what CheckEntry refuses.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key within the section.
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes every block of the section: its header and all lines up to the next header.
    bool EraseSection(std::string_view section);

    // The whole text, every line ended by the document's line ending.
    std::string Text() const;

private:
    struct Entry {
        std::string key;                     // as written in the file
        std::optional<std::string> value;
        std::size_t line = 0;
    };
    struct Section {
        std::string name;                                 // as first written in the file
        std::vector<std::pair<std::size_t, std::size_t>> blocks; // [header line, end line)
        std::size_t insertAfter = 0;                      // last entry line of the first block
        std::vector<Entry> entries;                       // first occurrence of each key
        std::unordered_map<std::string, std::size_t> byKey;
    };

    const Section* FindSection(std::string_view section) const;
    const Entry* FindEntry(std::string_view section, std::string_view key) const;
    // Rebuilds the look-up tables from lines_ after the text changed.
    void Index();
    void DropLines(const std::vector<bool>& drop);

    std::vector<std::string> lines_;
    std::string eol_ = "\n";
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> bySection_;
};

} // namespace ini
