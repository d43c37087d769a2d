/*
 * Turns the text of the provider list into records for the account wizard. LoadProviders finds or
 * creates the file, cuts its text into lines and hands each one after the first to
 * ParseProviderLine, which splits it with SplitCommaText. Ports stay text until ProviderPort is
 * asked for a number. Failures come back as nullopt or as the built-in names.
 */
#include "ntg/ui/providers.h"

#include "platform/sys/files.h"
#include "platform/text/text.h"

#include <charconv>
#include <system_error>

namespace ntg {

namespace {

constexpr char kDelimiter = ',';
constexpr char kQuote = '"';

// Blanks and control characters: the bytes 1 to 32 (a NUL ends the line).
bool IsBlank(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= ' ';
}

// The quoted item at `pos` (on its opening quote); `pos` ends after the closing
// quote, or at the end of the line when there is none.
std::string QuotedItem(std::string_view line, std::size_t& pos)
{
    std::string item;
    ++pos;
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c != kQuote) {
            item += c;
        } else if (pos < line.size() && line[pos] == kQuote) {
            // A doubled quote stands for one: "a""b",c gives a"b and leaves pos on the comma.
            item += kQuote;
            ++pos;
        } else {
            break;
        }
    }
    return item;
}

// CR, LF and CR LF each end one line. Empty lines are kept, but a final line break adds none:
// "a\r\nb\n" gives a and b.
std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

const std::vector<std::string>& BuiltInNames()
{
    static const std::vector<std::string> names = {"Puretec", "Qex", "Hotmail", "GMX", "FreeNet", kCustomProvider};
    return names;
}

} // namespace

std::vector<std::string> SplitCommaText(std::string_view line)
{
    // Without a NUL, find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('\0'));
    std::vector<std::string> items;
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
    };
    skipBlanks();
    while (pos < line.size()) {
        if (line[pos] == kQuote) {
            items.push_back(QuotedItem(line, pos));
        } else {
            const std::size_t start = pos;
            // An item may be empty, so a,,b gives three items; a blank ends one too, so an
            // unquoted a b gives two.
            while (pos < line.size() && !IsBlank(line[pos]) && line[pos] != kDelimiter)
                ++pos;
            items.emplace_back(line.substr(start, pos - start));
        }
        skipBlanks();
        if (pos < line.size() && line[pos] == kDelimiter) {
            // The loop would end without noticing the item after a final comma: "a," gives a and
            // an empty item. With a blank behind the comma nothing is added.
            if (pos + 1 == line.size())
                items.emplace_back();
            ++pos;
            skipBlanks();
        }
    }
    return items;
}

std::optional<RProvider> ParseProviderLine(std::string_view line)
{
    std::vector<std::string> items = SplitCommaText(line);
    // A comma at the end of a six-item line makes a seventh item, so that line is refused.
    if (items.size() != 6)
        return std::nullopt;
    return RProvider{std::move(items[0]), std::move(items[1]), std::move(items[2]),
                     text::UpperCase(items[3]),
                     std::move(items[4]), std::move(items[5])};
}

std::optional<int> ProviderPort(std::string_view item)
{
    const std::string trimmed = text::Trim(item);
    int port = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [stop, error] = std::from_chars(trimmed.data(), end, port);
    // from_chars takes no plus sign and stops at the first non-digit, so "+25" and "25x" both
    // fail; a number too big for int sets the error.
    if (trimmed.empty() || error != std::errc() || stop != end || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

ProviderList LoadProviders(const std::filesystem::path& folder)
{
    ProviderList list;
    const std::filesystem::path file = sys::FindFileNoCase(folder, kProvidersFileName);
    std::error_code ec;
    // (A file that cannot be made is not there to read: the built-in names follow.)
    if (!std::filesystem::exists(file, ec) && !ec)
        sys::AtomicWriteFile(file, std::string(kProvidersHeader) + "\n");
    // (A folder of that name opens, but reads as nothing.)
    const std::optional<std::string> content =
        std::filesystem::is_regular_file(file, ec) ? text::ReadTextFile(file) : std::nullopt;
    if (!content) {
        list.names = BuiltInNames();
        return list;
    }
    const std::vector<std::string> lines = Lines(*content);
    // Starts at 1 to pass over the header; a newly made file therefore yields "Custom" alone.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (auto provider = ParseProviderLine(lines[i])) {
            // The name is copied before the record is moved away, which keeps names[i] in step
            // with providers[i].
            list.names.push_back(provider->name);
            list.providers.push_back(std::move(*provider));
        }
    }
    list.names.emplace_back(kCustomProvider);
    return list;
}

} // namespace ntg
