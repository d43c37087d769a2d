/*
 * Rewrites a regular expression in one left-to-right pass, appending each piece to a new string as
 * it is read. Outside a class the pass steps over escapes and comments whole, so a "[" inside them
 * opens nothing. Inside a class it remembers which Cyrillic ranges went by and adds the missing
 * letters just before the closing bracket. The helpers share the read position and the output, and
 * each one leaves the position just past what it copied.
 */
#include "platform/regex/russian_ranges.h"

namespace regex::detail {
namespace {

constexpr std::string_view kUpperRange = "А-Я";
constexpr std::string_view kLowerRange = "а-я";
constexpr std::string_view kMixedRange = "а-Я";
constexpr std::string_view kAllRussian = "А-я";
// Ё is U+0401 and ё is U+0451, both outside А-я (U+0410 to U+044F), so no range above can hold
// them.
constexpr std::string_view kUpperYo = "Ё";
constexpr std::string_view kLowerYo = "ё";

// Bytes of the UTF-8 character at `pos` (1 for a stray byte), never past the end.
std::size_t charBytes(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // Only the lead byte decides: "Я" starts with 0xD0 and gives 2. Continuation bytes are not
    // checked.
    const std::size_t want = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return pos + want <= text.size() ? want : text.size() - pos;
}

class Rewriter {
public:
    Rewriter(std::string_view pattern, bool extended) : in_(pattern), extended_(extended) {
        out_.reserve(pattern.size() + 8);
    }

    std::string run() {
        while (pos_ < in_.size()) {
            const char ch = in_[pos_];
            if (ch == '\\') {
                escape();
            } else if (ch == '[') {
                charClass();
            } else if (in_.substr(pos_, 3) == "(?#") {
                copyThrough(")");
            } else if (ch == '#' && extended_) {
                copyThrough("\n");
            } else {
                copyChar();
            }
        }
        // out_ is a member, so without the move it would be copied; the object is spent after one
        // run.
        return std::move(out_);
    }

private:
    void copyChar() {
        const std::size_t n = charBytes(in_, pos_);
        out_.append(in_.substr(pos_, n));
        pos_ += n;
    }

    // Copies up to and including `end`, or to the end of the pattern.
    void copyThrough(std::string_view end) {
        const std::size_t found = in_.find(end, pos_);
        const std::size_t stop = found == std::string_view::npos ? in_.size() : found + end.size();
        out_.append(in_.substr(pos_, stop - pos_));
        pos_ = stop;
    }

    // A backslash and what it escapes; \Q...\E as one literal run.
    void escape() {
        if (in_.substr(pos_, 2) == "\\Q") {
            copyThrough("\\E");
            return;
        }
        out_.push_back('\\');
        ++pos_;
        // The escaped character goes along unread, so "\[" opens no class and "\]" closes none.
        if (pos_ < in_.size()) copyChar();
    }

    void charClass() {
        out_.push_back('[');
        ++pos_;
        if (pos_ < in_.size() && in_[pos_] == '^') out_.push_back(in_[pos_++]);
        if (pos_ < in_.size() && in_[pos_] == ']') out_.push_back(in_[pos_++]); // literal first "]"
        bool addUpper = false;
        bool addLower = false;
        while (pos_ < in_.size()) {
            const std::string_view rest = in_.substr(pos_);
            if (rest[0] == ']') {
                // Added once however often the range occurs: "[А-ЯА-Я]" becomes "[А-ЯА-ЯЁ]", and
                // "[^А-Я]" becomes "[^А-ЯЁ]", which now shuts Ё out too.
                if (addUpper) out_.append(kUpperYo);
                if (addLower) out_.append(kLowerYo);
                out_.push_back(']');
                ++pos_;
                return;
            }
            // Copied as a unit, or the "]" of "[:alpha:]" would end the class early.
            if (rest.starts_with("[:")) {
                copyThrough(":]");
            } else if (rest[0] == '\\') {
                escape();
            } else if (rest.starts_with(kUpperRange)) {
                addUpper = true;
                out_.append(kUpperRange);
                pos_ += kUpperRange.size();
            } else if (rest.starts_with(kLowerRange)) {
                addLower = true;
                out_.append(kLowerRange);
                pos_ += kLowerRange.size();
            } else if (rest.starts_with(kMixedRange)) {
                // А-я covers both cases but neither Ё nor ё, so both flags are set: "[а-Я]" comes
                // out as "[А-яЁё]".
                addUpper = addLower = true;
                out_.append(kAllRussian);
                pos_ += kMixedRange.size();
            } else {
                copyChar();
            }
        }
        // An unterminated class stays as written; the compiler will refuse it.
    }

    std::string_view in_;
    bool extended_;
    std::size_t pos_ = 0;
    std::string out_;
};

} // namespace

std::string WidenRussianRanges(std::string_view pattern, bool extended) {
    return Rewriter(pattern, extended).run();
}

} // namespace regex::detail
