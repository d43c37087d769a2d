// libFuzzer entry for the ini reader and editor. Input: a first line
// "section|key|value" that chooses the edits, then the file text. Any bytes must
// parse; a rewrite must read back the same; each edit must change exactly what
// it names and nothing else.
#include "platform/ini/ini_document.h"
#include "platform/text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool ok)
{
    // An abort is what libFuzzer reports as a crash, and unlike assert it also works in builds
    // with NDEBUG.
    if (!ok)
        std::abort();
}

bool Names(std::string_view a, std::string_view b)
{
    // Names cut from the control line may have blanks around them, so both sides are trimmed
    // before they are compared.
    return text::SameText(text::Trim(a), text::Trim(b));
}

// `after` reads like `before` in every entry except those of `section`/`key`
// (an empty key stands for the whole section).
void RequireOthersKept(const ini::IniDocument& before, const ini::IniDocument& after, std::string_view section,
                       std::string_view key)
{
    for (const std::string& s : before.Sections()) {
        if (Names(s, section) && key.empty())
            continue;
        Require(after.HasSection(s));
        for (const std::string& k : before.Keys(s)) {
            if (Names(s, section) && Names(k, key))
                continue;
            Require(after.HasKey(s, k));
            // Compares optionals, so a key that had no value must still have none, not an empty
            // one.
            Require(after.Value(s, k) == before.Value(s, k));
        }
    }
}

void RequireRewriteReadsSame(const ini::IniDocument& document)
{
    const std::string text = document.Text();
    const ini::IniDocument reread(text);
    // The rewrite is compared with a rewrite of itself, not with the fuzz input, whose layout Text
    // need not reproduce.
    Require(reread.Text() == text);
    Require(reread.Sections() == document.Sections());
    for (const std::string& s : document.Sections()) {
        Require(reread.Keys(s) == document.Keys(s));
        for (const std::string& k : document.Keys(s))
            Require(reread.Value(s, k) == document.Value(s, k));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    // Without a newline the position is npos: the whole input is the control line and the file
    // text is empty.
    const std::string_view control = input.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    std::string_view fields[3];
    std::string_view rest = control;
    // "a|b|c|d" gives section "a", key "b" and value "c", and drops the rest. Missing fields stay
    // empty, so "a" alone tests an empty key and value.
    for (std::string_view& field : fields) {
        const std::size_t bar = rest.find('|');
        field = rest.substr(0, bar);
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    const auto [section, key, value] = fields;

    const ini::IniDocument document(body);
    RequireRewriteReadsSame(document);

    // CheckEntry answers with a reason when the entry cannot be stored, so an empty answer means
    // that the edit must succeed.
    if (!ini::IniDocument::CheckEntry(section, key, value)) {
        ini::IniDocument edited = document;
        edited.SetValue(section, key, value);
        Require(edited.Value(section, key) == text::Trim(value));
        RequireOthersKept(document, edited, section, key);
        RequireRewriteReadsSame(edited);
    } else {
        ini::IniDocument edited = document;
        // A refused edit must say so and leave the text byte for byte as it was.
        Require(!edited.SetValue(section, key, value));
        Require(edited.Text() == document.Text());
    }

    // Each edit starts from a fresh copy of the parsed input, so a failure points to one edit
    // alone.
    ini::IniDocument withoutKey = document;
    // The answer must tell whether the key was there; IniFile relies on it to decide whether to
    // write.
    Require(withoutKey.DeleteKey(section, key) == document.HasKey(section, key));
    Require(!withoutKey.HasKey(section, key));
    RequireOthersKept(document, withoutKey, section, key);
    RequireRewriteReadsSame(withoutKey);

    ini::IniDocument withoutSection = document;
    Require(withoutSection.EraseSection(section) == document.HasSection(section));
    Require(!withoutSection.HasSection(section));
    // The empty key exempts the whole erased section from the comparison.
    RequireOthersKept(document, withoutSection, section, "");
    RequireRewriteReadsSame(withoutSection);
    return 0;
}
