// platform/mime: MIME messages, encoded words, charsets (iconv). Uses platform/text.
//
// MIME messages as the mail engine reads them: header fields with folding undone,
// RFC 2047 encoded words, multipart trees, Base64 and quoted-printable bodies, and
// character sets converted to UTF-8 through iconv.
//
// Parsing never fails: a damaged message yields whatever could be read, and the
// structure is bounded (nesting depth and part count) so hostile input cannot
// exhaust the stack or memory.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mime {

struct HeaderField {
    std::string name;  // as written, without the colon
    std::string value; // folding undone (CR LF before a blank removed), leading blanks trimmed
};

class Headers {
public:
    // Parses header lines up to the first empty line (or the end).
    static Headers Parse(const std::vector<std::string>& lines);

    // The first field of that name (case-insensitive), raw (not decoded); nullopt when absent.
    std::optional<std::string> Get(std::string_view name) const;
    // The first field's value with encoded words decoded, or "" when absent.
    std::string Decoded(std::string_view name) const;
    const std::vector<HeaderField>& Fields() const { return fields_; }

private:
    std::vector<HeaderField> fields_;
};

// A parameter of a structured field such as Content-Type (`charset`, `boundary`,
// `name`, `filename`), unquoted; "" when absent.
std::string HeaderParameter(std::string_view fieldValue, std::string_view parameter);

// Decodes the RFC 2047 encoded words of a header text into UTF-8. Blanks between
// two adjacent encoded words are dropped; an encoded word in an unknown charset,
// or malformed, is left as it stands. Text outside encoded words is kept; when
// it is not valid UTF-8 it is taken as Windows-1251 (raw 8-bit headers).
std::string DecodeEncodedWords(std::string_view text);

// Converts `bytes` in `charset` to UTF-8; nullopt when iconv does not know the
// charset. Invalid sequences become U+FFFD.
std::optional<std::string> ToUtf8(std::string_view bytes, std::string_view charset);

std::string DecodeBase64(std::string_view encoded); // ignores characters outside the alphabet
std::string EncodeBase64(std::string_view bytes);
// Quoted-printable body (RFC 2045), or the "Q" form of an encoded word when `qWord` ("_" is a blank).
std::string DecodeQuotedPrintable(std::string_view encoded, bool qWord = false);

struct Part {
    Headers headers;
    std::string primaryType = "text"; // lower case, from Content-Type ("text" when absent)
    std::string subType = "plain";
    std::string charset;              // lower case; "" when not given
    std::string body;                 // raw body lines joined with CR LF, transfer encoding not undone
    std::vector<Part> children;       // parts of a multipart body

    // The body with its Content-Transfer-Encoding (base64, quoted-printable) undone.
    std::string DecodedBody() const;
    // The decoded body converted from the part's charset to UTF-8 (left as it is
    // when the charset is unknown; Windows-1251 assumed for invalid UTF-8 without one).
    std::string TextUtf8() const;
};

// Parses a whole message (or only its header) given as lines without line ends.
Part ParseMessage(const std::vector<std::string>& lines);

// Splits text at CR LF, LF or a lone CR into lines.
std::vector<std::string> SplitLines(std::string_view text);
// The lines joined with CR LF; with `endLast`, the last line ends with CR LF too.
std::string JoinLines(const std::vector<std::string>& lines, bool endLast = false);

// Each raw line with its encoded words decoded (the display form of a header).
std::vector<std::string> DecodedHeaderLines(const std::vector<std::string>& rawLines);

// The UTF-8 text of the last part (depth first, in order) whose primary type is
// "text"; "" when there is none.
std::string LastTextBody(const Part& message);

// The address of a From/To text: between the first "<" and the following ">"
// when present, else the whole text; trimmed.
std::string ExtractAddress(std::string_view text);

// The display-name part of a From text, trimmed: the first quoted part
// ("\"Anna B\" <a@b>"), else the text before "<" ("Anna B <a@b>"), else the
// first part in parentheses ("a@b (Anna B)"); a part that is blank gives way to
// the next; "" when none has text. An unclosed quote or parenthesis runs to the end.
std::string ExtractDisplayName(std::string_view text);

// The addresses of an address-list field (To, Cc), split at commas outside quotes
// and angle brackets, each reduced to its address.
std::vector<std::string> ExtractAddressList(std::string_view text);

// An RFC 5322 date ("Tue, 1 Jul 2003 10:52:37 +0200", day name and seconds
// optional, obsolete zone names accepted) as UTC seconds; nullopt when unreadable.
std::optional<std::time_t> ParseDate(std::string_view text);

} // namespace mime
