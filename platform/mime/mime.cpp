/*
 * Turns raw message lines into a tree of parts and reads headers, bodies, addresses and dates out
 * of it as UTF-8. ParseMessage hands the lines to the recursive ParsePart, which cuts off the
 * header, reads the Content-Type parameters and then either descends into the children or joins
 * the remaining lines as a still-encoded body. Decoding happens later, on request: TextUtf8 first
 * undoes the transfer encoding and then converts the charset, while header text goes through
 * DecodeEncodedWords. Both conversions meet in ToUtf8, which reports an unusable charset as
 * nullopt so that its callers can choose a fallback. The functions share no mutable global state;
 * the limits on depth and part count travel through the recursion as arguments.
 */
#include "platform/mime/mime.h"

#include "platform/text/text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace mime {

namespace {

// Hostile messages may nest multiparts without end; real ones stay far below.
constexpr int kMaxDepth = 32;
// Counted over the whole tree rather than per multipart; the root message itself is not counted.
constexpr std::size_t kMaxParts = 2000;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Folds A to Z by hand, so the result does not depend on the process locale and bytes above 127
// pass through unchanged.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EqualNoCaseAscii(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// Returns -1 for a character that is not a hex digit, which lets DecodeQuotedPrintable test and
// convert with the same function.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Text that is not valid UTF-8 came from an 8-bit system: take it as Windows-1251.
std::string AsUtf8(std::string_view bytes)
{
    return text::IsValidUtf8(bytes) ? std::string(bytes) : text::FromCp1251(bytes);
}

// Rebuilds the text code point by code point when validation fails. The loop relies on
// NextCodePoint moving `pos` forward on every call, including on a bad byte.
std::string ReplaceInvalidUtf8(std::string_view bytes)
{
    if (text::IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size())
        text::AppendUtf8(out, text::NextCodePoint(bytes, pos));
    return out;
}

} // namespace

// Goes through the lines once, in order. A continuation line is recognised by its leading blank
// and is joined to the last field stored, so fields have to be appended before their continuations
// are met.
Headers Headers::Parse(const std::vector<std::string>& lines)
{
    Headers headers;
    for (const std::string& line : lines) {
        if (line.empty())
            break;
        // Tested before the search for a colon, because folded text may itself contain one and
        // would otherwise be taken for a new field.
        if (IsBlank(line[0])) {
            if (!headers.fields_.empty())
                headers.fields_.back().value += line; // unfolding keeps the blank
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue; // not a field
        HeaderField field;
        // Trimming on the right accepts "Subject : x" as the field "Subject"; a blank that is
        // still left inside the name then rejects the line.
        field.name = text::TrimRight(std::string_view(line).substr(0, colon));
        if (field.name.find_first_of(" \t") != std::string::npos)
            continue; // field names hold no blanks ("From " envelope lines, garbage)
        std::string_view value = std::string_view(line).substr(colon + 1);
        while (!value.empty() && IsBlank(value.front()))
            value.remove_prefix(1);
        field.value = std::string(value);
        headers.fields_.push_back(std::move(field));
    }
    return headers;
}

std::optional<std::string> Headers::Get(std::string_view name) const
{
    for (const auto& field : fields_)
        if (EqualNoCaseAscii(field.name, name))
            return field.value;
    return std::nullopt;
}

// Trims after decoding, so blanks that come out of an encoded word at either end are removed as
// well. An absent field and an empty one both give "".
std::string Headers::Decoded(std::string_view name) const
{
    const auto value = Get(name);
    return value ? text::Trim(DecodeEncodedWords(*value)) : std::string();
}

// With `text/plain; charset="utf-8"` the first item, "text/plain", is skipped as the main value;
// the second is split at "=" into "charset" and the quoted value, which is returned as utf-8. The
// first matching parameter wins.
std::string HeaderParameter(std::string_view value, std::string_view parameter)
{
    // Walk the ";"-separated list, honouring quoted strings.
    std::size_t pos = 0;
    bool first = true;
    while (pos <= value.size()) {
        std::size_t end = pos;
        bool quoted = false;
        // A ";" ends the item only outside quotes. Inside quotes a backslash also consumes the
        // character after it, so an escaped quote does not close the string.
        while (end < value.size() && (quoted || value[end] != ';')) {
            if (value[end] == '\\' && quoted && end + 1 < value.size())
                ++end;
            else if (value[end] == '"')
                quoted = !quoted;
            ++end;
        }
        const std::string_view item = value.substr(pos, end - pos);
        if (!first) {
            const std::size_t eq = item.find('=');
            if (eq != std::string_view::npos && EqualNoCaseAscii(text::Trim(item.substr(0, eq)), parameter)) {
                std::string raw = text::Trim(item.substr(eq + 1));
                if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
                    std::string unquoted;
                    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
                        // The bound keeps the closing quote out of reach: a backslash directly
                        // before it is copied literally rather than escaping it.
                        if (raw[i] == '\\' && i + 2 < raw.size())
                            ++i;
                        unquoted += raw[i];
                    }
                    return unquoted;
                }
                return raw;
            }
        }
        first = false;
        // When the item ran to the end of the text, `end` equals the size, so this puts `pos` one
        // past it and ends the loop.
        pos = end + 1;
    }
    return {};
}

// UTF-8, ASCII and Windows-1251 are handled without iconv; other names go to iconv_open, which
// decides whether they are known. Since the charset is checked before the bytes are looked at,
// empty input can be used to probe a name, as DecodeEncodedWords does.
std::optional<std::string> ToUtf8(std::string_view bytes, std::string_view charsetName)
{
    const std::string charset = Lower(text::Trim(charsetName));
    // An empty name means "the locale's charset" to iconv, and "//" suffixes change
    // its error handling: neither may come from a message.
    if (charset.empty() || charset.find('/') != std::string::npos)
        return std::nullopt;
    // ASCII is a subset of UTF-8, so text labelled ASCII that really holds UTF-8 still comes
    // through intact.
    if (charset == "utf-8" || charset == "utf8" || charset == "us-ascii" || charset == "ascii")
        return ReplaceInvalidUtf8(bytes);
    if (charset == "windows-1251" || charset == "cp1251" || charset == "x-cp1251")
        return text::FromCp1251(bytes);

    iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer;
    // The iconv interface takes a non-const input pointer although it does not write to the input,
    // hence the cast.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        // iconv advances `in` and `inLeft` itself, so after a full output buffer (E2BIG) the next
        // round resumes where this one stopped. What was produced is appended before the result is
        // examined, since a failing call may also have converted some text.
        const std::size_t rc = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), outPtr);
        if (rc == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            text::AppendUtf8(out, text::kReplacementChar);
            if (errno == EINVAL) // incomplete sequence at the end
                break;
            ++in; // EILSEQ: skip the offending byte
            --inLeft;
        }
    }
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft); // flush shift state
    out.append(buffer.data(), outPtr);
    ::iconv_close(cd);
    // Some glibc converters (UCS-4, UTF-32) let code points beyond U+10FFFF through, and these
    // come out as bytes that are not UTF-8.
    return ReplaceInvalidUtf8(out);
}

// Collects 6 bits per character and emits a byte as soon as 8 are there. For "TWFu", T=19 and W=22
// give 19*64+22 = 1238 in 12 bits; shifting right by 4 yields 77, "M", and 4 bits stay for the
// next character. Line ends are skipped, the first "=" stops decoding, and leftover bits that do
// not fill a byte are dropped.
std::string DecodeBase64(std::string_view encoded)
{
    std::string out;
    out.reserve(encoded.size() * 3 / 4);
    unsigned accumulator = 0;
    int bits = 0;
    for (const char c : encoded) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=')
            break;
        else
            continue;
        // Old bits shifted out at the top wrap away harmlessly because the type is unsigned and at
        // most the low 12 bits are still needed.
        accumulator = (accumulator << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    return out;
}

// Three bytes form a 24-bit number that is cut into four 6-bit indexes; the output is one run
// without line breaks.
std::string EncodeBase64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes remain. The missing ones count as zero bits and "=" pads the group to four:
    // "M" (77) gives the indexes 19 and 16, hence "TQ==".
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// "=3D" becomes 3*16+13 = 61, the character "=". An escape that is cut short or has non-hex digits
// is not an error: its "=" is copied, unless it proves to be a soft line break, and decoding goes
// on with the next character.
std::string DecodeQuotedPrintable(std::string_view encoded, bool qWord)
{
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (qWord && c == '_') {
            out += ' ';
        } else if (c == '=' && i + 2 < encoded.size() && HexValue(encoded[i + 1]) >= 0 &&
                   HexValue(encoded[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(encoded[i + 1]) * 16 + HexValue(encoded[i + 2]));
            i += 2;
        } else if (c == '=' && !qWord) {
            // A soft line break: "=" then optional blanks, then the line end.
            std::size_t j = i + 1;
            while (j < encoded.size() && IsBlank(encoded[j]))
                ++j;
            if (j == encoded.size()) {
                i = j;
            } else if (encoded[j] == '\r' || encoded[j] == '\n') {
                if (encoded[j] == '\r' && j + 1 < encoded.size() && encoded[j + 1] == '\n')
                    ++j;
                // Leaves `i` on the last character of the line break; the loop's own increment
                // then steps past it. A lone CR or LF is accepted as well as the pair.
                i = j;
            } else {
                out += c; // a stray "=" stays as it is
            }
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// The text is already free of Base64 or Q encoding but still in `charset`; conversion waits until
// neighbouring words have been joined.
struct EncodedWord {
    std::string charset;
    std::string bytes;
    std::size_t length = 0; // length of the whole "=?...?=" text
};

// Reads an encoded word "=?charset?B|Q?text?=" at the start of `s`.
std::optional<EncodedWord> ReadEncodedWord(std::string_view s)
{
    if (!s.starts_with("=?"))
        return std::nullopt;
    const std::size_t q1 = s.find('?', 2);
    if (q1 == std::string_view::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?')
        return std::nullopt;
    const char encoding = s[q1 + 1];
    // The search starts after the third "?", because Q text may begin with "=". In
    // "=?utf-8?Q?=41?=" an earlier start would find the "?=" at position 9; from position 10 it
    // finds the real end at 13, so the payload is "=41" and the length 15.
    const std::size_t end = s.find("?=", q1 + 3);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view payload = s.substr(q1 + 3, end - q1 - 3);
    // Blanks and line ends are refused, so a stray "=?" in ordinary text cannot swallow everything
    // up to some distant "?=".
    for (const char c : payload)
        if (IsBlank(c) || c == '\r' || c == '\n')
            return std::nullopt;
    EncodedWord word;
    word.charset = std::string(s.substr(2, q1 - 2));
    if (const std::size_t star = word.charset.find('*'); star != std::string::npos)
        word.charset.resize(star); // RFC 2231 language suffix
    if (encoding == 'B' || encoding == 'b')
        word.bytes = DecodeBase64(payload);
    else if (encoding == 'Q' || encoding == 'q')
        word.bytes = DecodeQuotedPrintable(payload, true);
    else
        return std::nullopt;
    word.length = end + 2;
    return word;
}

} // namespace

// Two buffers wait for output: `pendingBytes` holds decoded words, and `plain` holds the text
// after them. Where both are filled, the word is older and has to be flushed first, or the output
// order would change. "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives "ab", while "=?utf-8?Q?a?= b" gives "a
// b".
std::string DecodeEncodedWords(std::string_view input)
{
    std::string out;
    std::string plain;            // text outside encoded words, not yet flushed
    std::string pendingCharset;   // adjacent words of one charset are joined as bytes,
    std::string pendingBytes;     // so characters split across words survive
    bool lastWasWord = false;

    const auto flushWord = [&] {
        if (!pendingCharset.empty() || !pendingBytes.empty()) {
            out += ToUtf8(pendingBytes, pendingCharset).value_or(pendingBytes);
            pendingCharset.clear();
            pendingBytes.clear();
        }
    };
    const auto flushPlain = [&] {
        out += AsUtf8(plain);
        plain.clear();
    };

    std::size_t i = 0;
    while (i < input.size()) {
        if (input[i] == '=' && i + 1 < input.size() && input[i + 1] == '?') {
            if (auto word = ReadEncodedWord(input.substr(i))) {
                // Converting nothing merely asks whether the charset is usable. The real
                // conversion has to wait, as this word may end in the middle of a character.
                const bool known = ToUtf8("", word->charset).has_value();
                if (known) {
                    const bool onlyBlanksBetween = lastWasWord && plain.find_first_not_of(" \t\r\n") == std::string::npos;
                    if (onlyBlanksBetween) {
                        plain.clear(); // blanks between adjacent encoded words vanish
                    } else {
                        flushWord();
                        flushPlain();
                    }
                    // Bytes of different charsets cannot be converted together, so a change of
                    // charset closes the pending run.
                    if (!pendingBytes.empty() && !EqualNoCaseAscii(pendingCharset, word->charset))
                        flushWord();
                    pendingCharset = word->charset;
                    pendingBytes += word->bytes;
                    lastWasWord = true;
                    i += word->length;
                    continue;
                }
                // Unknown charset: the word stays as it stands.
                flushWord();
                plain.append(input.substr(i, word->length));
                lastWasWord = false;
                i += word->length;
                continue;
            }
        }
        // Blanks and line ends leave the pending word open, since another word may follow and make
        // them vanish. Any other character settles that they are real text.
        if (!IsBlank(input[i]) && input[i] != '\r' && input[i] != '\n') {
            flushWord();
            lastWasWord = false;
        }
        plain += input[i];
        ++i;
    }
    flushWord();
    flushPlain();
    return out;
}

// A line end closes a line rather than starting a new one: "a" and "a" plus CR LF both give one
// line, while an empty line in the middle is kept as "". ParsePart depends on that empty string to
// find the end of the header.
std::vector<std::string> SplitLines(std::string_view textIn)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < textIn.size(); ++i) {
        if (textIn[i] == '\r' || textIn[i] == '\n') {
            lines.emplace_back(textIn.substr(start, i - start));
            if (textIn[i] == '\r' && i + 1 < textIn.size() && textIn[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < textIn.size())
        lines.emplace_back(textIn.substr(start));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, bool endLast)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    if (endLast && !lines.empty())
        text += "\r\n";
    return text;
}

// Lines are decoded one by one, so the result matches the input line for line, but encoded words
// on neighbouring lines are not joined as they are after unfolding.
std::vector<std::string> DecodedHeaderLines(const std::vector<std::string>& rawLines)
{
    std::vector<std::string> decoded;
    decoded.reserve(rawLines.size());
    for (const auto& line : rawLines)
        decoded.push_back(DecodeEncodedWords(line));
    return decoded;
}

// Encodings other than the two handled here, such as 7bit or 8bit, and a missing field return the
// body unchanged.
std::string Part::DecodedBody() const
{
    const std::string encoding = Lower(text::Trim(headers.Get("Content-Transfer-Encoding").value_or("")));
    if (encoding == "base64")
        return DecodeBase64(body);
    if (encoding == "quoted-printable")
        return DecodeQuotedPrintable(body);
    return body;
}

// A missing charset and one that ToUtf8 rejects both end in AsUtf8, which keeps valid UTF-8 and
// reads anything else as Windows-1251.
std::string Part::TextUtf8() const
{
    const std::string bytes = DecodedBody();
    if (!charset.empty())
        if (auto converted = ToUtf8(bytes, charset))
            return *converted;
    return AsUtf8(bytes);
}

namespace {

// Works on the half-open range [begin, end) of the shared line vector, so nested parts are
// described by indexes and lines are copied only for headers and bodies. `partCount` is one
// counter passed by reference through the whole recursion.
void ParsePart(const std::vector<std::string>& lines, std::size_t begin, std::size_t end, int depth,
               std::size_t& partCount, Part& part)
{
    std::vector<std::string> headerLines;
    std::size_t i = begin;
    for (; i < end && !lines[i].empty(); ++i)
        headerLines.push_back(lines[i]);
    // Skips the empty separator line. Without one the range is header only and the body stays
    // empty.
    const std::size_t bodyStart = i < end ? i + 1 : end;
    part.headers = Headers::Parse(headerLines);

    const std::string contentType = part.headers.Get("Content-Type").value_or("");
    const std::string type = Lower(text::Trim(contentType.substr(0, contentType.find(';'))));
    // A Content-Type that is absent or has no usable slash leaves the "text" and "plain" defaults
    // of Part in place.
    if (const std::size_t slash = type.find('/'); slash != std::string::npos && slash > 0) {
        part.primaryType = text::Trim(type.substr(0, slash));
        part.subType = text::Trim(type.substr(slash + 1));
    }
    part.charset = Lower(text::Trim(HeaderParameter(contentType, "charset")));

    const std::string boundary = HeaderParameter(contentType, "boundary");
    if (part.primaryType == "multipart" && !boundary.empty() && depth < kMaxDepth) {
        const std::string delimiter = "--" + boundary;
        const auto isDelimiter = [&](const std::string& line, bool& closing) {
            if (!line.starts_with(delimiter))
                return false;
            std::string_view rest = std::string_view(line).substr(delimiter.size());
            closing = rest.starts_with("--");
            if (closing)
                rest.remove_prefix(2);
            // After the boundary and an optional "--" only blanks may follow. With boundary "a",
            // the line "--ab" is therefore not a delimiter, which matters when an inner boundary
            // merely extends the outer one.
            return rest.find_first_not_of(" \t") == std::string_view::npos;
        };
        // Empty until the first delimiter is seen, so text before it is ignored; a closing
        // delimiter empties it again and ends the scan, which ignores the text after it.
        std::optional<std::size_t> partStart;
        for (std::size_t j = bodyStart; j < end; ++j) {
            bool closing = false;
            if (!isDelimiter(lines[j], closing))
                continue;
            if (partStart && partCount < kMaxParts) {
                ++partCount;
                // The child gets the lines up to the delimiter, so an inner multipart that was
                // never closed still ends at its parent's boundary. The reference from
                // emplace_back stays valid because the recursion adds to the child's own vector,
                // not to this one.
                ParsePart(lines, *partStart, j, depth + 1, partCount, part.children.emplace_back());
            }
            partStart = j + 1;
            if (closing) {
                partStart.reset();
                break;
            }
        }
        if (partStart && partCount < kMaxParts) { // a message cut short keeps its last part
            ++partCount;
            ParsePart(lines, *partStart, end, depth + 1, partCount, part.children.emplace_back());
        }
        // A multipart that yielded no children, because no delimiter was found or the part limit
        // was reached, falls through and keeps its lines as a plain body. The same happens at the
        // depth limit.
        if (!part.children.empty())
            return;
    }
    for (std::size_t j = bodyStart; j < end; ++j) {
        if (j > bodyStart)
            part.body += "\r\n";
        part.body += lines[j];
    }
}

// Walks the children backwards and returns the first hit, which is the last text part in document
// order. Any text subtype counts, so HTML placed after plain text is chosen. The pointer refers
// into the given tree and lives no longer than it.
const Part* FindLastText(const Part& part)
{
    if (!part.children.empty()) {
        for (auto it = part.children.rbegin(); it != part.children.rend(); ++it)
            if (const Part* found = FindLastText(*it))
                return found;
        return nullptr;
    }
    return part.primaryType == "text" ? &part : nullptr;
}

} // namespace

Part ParseMessage(const std::vector<std::string>& lines)
{
    Part message;
    std::size_t partCount = 0;
    ParsePart(lines, 0, lines.size(), 0, partCount, message);
    return message;
}

std::string LastTextBody(const Part& message)
{
    const Part* part = FindLastText(message);
    return part ? part->TextUtf8() : std::string();
}

std::string ExtractAddress(std::string_view textIn)
{
    const std::size_t open = textIn.find('<');
    if (open != std::string_view::npos) {
        const std::size_t close = textIn.find('>', open + 1);
        // Passing npos as the length takes the rest of the text when the closing bracket is
        // missing.
        return text::Trim(textIn.substr(open + 1, close == std::string_view::npos ? close : close - open - 1));
    }
    return text::Trim(textIn);
}

std::string ExtractDisplayName(std::string_view textIn)
{
    // The text after the first `open` up to the next `close` (or the end), trimmed.
    const auto between = [textIn](char open, char close) -> std::string {
        const std::size_t start = textIn.find(open);
        if (start == std::string_view::npos)
            return {};
        const std::size_t end = textIn.find(close, start + 1);
        return text::Trim(textIn.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
    };
    if (std::string quoted = between('"', '"'); !quoted.empty())
        return quoted;
    if (const std::size_t angle = textIn.find('<'); angle != std::string_view::npos)
        if (std::string before = text::Trim(textIn.substr(0, angle)); !before.empty())
            return before;
    return between('(', ')');
}

std::vector<std::string> ExtractAddressList(std::string_view textIn)
{
    std::vector<std::string> addresses;
    bool quoted = false;
    bool angled = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= textIn.size(); ++i) {
        // Pretends there is a comma after the last character, so the final address goes through
        // the same branch as the others.
        const char c = i < textIn.size() ? textIn[i] : ',';
        if (c == '"' && !angled)
            quoted = !quoted;
        else if (c == '<' && !quoted)
            angled = true;
        else if (c == '>' && !quoted)
            angled = false;
        else if (c == ',' && !quoted && !angled) {
            std::string address = ExtractAddress(textIn.substr(start, i - start));
            // Empty entries, as between two commas in a row, are left out.
            if (!address.empty())
                addresses.push_back(std::move(address));
            start = i + 1;
        }
    }
    return addresses;
}

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day at the end of the year. For 1970-01-01
    // the year becomes 1969: era 4, year of era 369, day of year 306, day of era 135080; 4*146097
    // + 135080 - 719468 is 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<long long>(era) * 146097 + static_cast<long long>(doe) - 719468;
}

// Splits at blanks, commas and line ends and drops text in parentheses, counting the depth because
// such comments may nest. Tokens in the result are non-empty, which lets ParseDate look at their
// first character directly.
std::vector<std::string> DateTokens(std::string_view s)
{
    std::vector<std::string> tokens;
    std::string current;
    int comment = 0;
    for (const char c : s) {
        if (c == '(') {
            ++comment;
            continue;
        }
        if (c == ')' && comment > 0) {
            --comment;
            continue;
        }
        if (comment > 0)
            continue;
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            if (!current.empty())
                tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

bool ReadNumber(std::string_view s, int& value)
{
    // Nine digits is the longest length that always fits a 32-bit int, so the loop needs no
    // overflow check.
    if (s.empty() || s.size() > 9)
        return false;
    value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

// After an optional day name the tokens are day, month, year, time and, if present, zone; further
// tokens are ignored.
std::optional<std::time_t> ParseDate(std::string_view s)
{
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    std::vector<std::string> tokens = DateTokens(s);
    if (!tokens.empty() && !tokens[0].empty() && !(tokens[0][0] >= '0' && tokens[0][0] <= '9'))
        tokens.erase(tokens.begin()); // day name
    if (tokens.size() < 4)
        return std::nullopt;

    int day = 0;
    int year = 0;
    if (!ReadNumber(tokens[0], day) || !ReadNumber(tokens[2], year))
        return std::nullopt;
    // Three letters are compared, so a month written in full, such as "July", is accepted too.
    const std::string month = Lower(tokens[1].substr(0, 3));
    int monthIndex = -1;
    for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (month == kMonths[m])
            monthIndex = static_cast<int>(m);
    if (monthIndex < 0 || day < 1 || day > 31)
        return std::nullopt;
    // Decided by the number of digits, not the value: "03" is 2003, "50" is 1950 and "103" is
    // 2003, while a four-digit year is taken as written.
    if (tokens[2].size() <= 2)
        year += year < 50 ? 2000 : 1900;
    else if (tokens[2].size() == 3)
        year += 1900;

    int hour = 0, minute = 0, second = 0;
    {
        const std::string& t = tokens[3];
        const std::size_t c1 = t.find(':');
        if (c1 == std::string::npos)
            return std::nullopt;
        const std::size_t c2 = t.find(':', c1 + 1);
        if (!ReadNumber(t.substr(0, c1), hour) ||
            !ReadNumber(t.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1), minute) ||
            (c2 != std::string::npos && !ReadNumber(t.substr(c2 + 1), second)))
            return std::nullopt;
        // Second 60 is let through for leap seconds and counts as the first second of the next
        // minute.
        if (hour > 23 || minute > 59 || second > 60)
            return std::nullopt;
    }

    int offsetMinutes = 0;
    if (tokens.size() > 4) {
        const std::string zone = tokens[4];
        int hhmm = 0;
        if ((zone[0] == '+' || zone[0] == '-') && zone.size() == 5 && ReadNumber(zone.substr(1), hhmm)) {
            // The number is hours and minutes side by side: "+0230" reads as 230, giving 2*60 + 30
            // = 150 minutes.
            offsetMinutes = (hhmm / 100) * 60 + hhmm % 100;
            if (zone[0] == '-')
                offsetMinutes = -offsetMinutes;
        } else {
            static constexpr std::pair<std::string_view, int> kZones[] = {
                {"ut", 0}, {"gmt", 0}, {"z", 0}, {"utc", 0}, {"est", -5}, {"edt", -4},
                {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
            // A zone that matches no name leaves the offset at 0, so the time is read as UTC.
            const std::string lower = Lower(zone);
            for (const auto& [name, hours] : kZones)
                if (lower == name)
                    offsetMinutes = hours * 60;
        }
    }

    const long long days = DaysFromCivil(year, static_cast<unsigned>(monthIndex + 1), static_cast<unsigned>(day));
    // The offset is subtracted because local time runs ahead of UTC in zones with a plus sign:
    // 10:52:37 +0200 is 08:52:37 UTC.
    const long long seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60LL;
    return static_cast<std::time_t>(seconds);
}

} // namespace mime
