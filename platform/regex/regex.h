// platform/regex: regular expressions with modifier strings over PCRE2. Uses nothing of ours.
//
// Regular expressions with modifier strings ("mgi-r-s"), over PCRE2.
//
// Patterns and subjects are UTF-8. Rule patterns come from files that other
// programs write, so nothing here throws or aborts: a pattern that does not
// compile never matches and is reported once through the problem sink; a
// match that runs into the backtracking limits counts as no match.
//
// Matching: UTF mode with Unicode properties (\w, \W, \d, \s, \b and caseless
// matching know Cyrillic and every other script); a line ends at CR, LF or
// CR LF (for "^"/"$" with "m", and "." without "s" stops at all three).
// Subjects need not be valid UTF-8: an invalid byte sequence matches nothing
// and no match crosses it. Patterns are JIT-compiled when the machine allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regex {

// The modifier letters. A modifier string names letters to switch on; a "-"
// switches the next letter only off: "mg-ir-s" is m on, g on, i off, r on,
// s off. Letters may be capitals; other characters are skipped. Letters a
// string does not name keep their value, which from scratch is the default
// below (the defaults of the engine the rule files were written for).
struct Modifiers {
    bool caseless = false;     // i: ignore case (Unicode case folding: я/Я, ё/Ё)
    bool multiLine = false;    // m: "^" and "$" also at line breaks
    bool dotAll = true;        // s: "." also matches CR and LF
    bool greedy = true;        // g: off makes every repetition lazy (and "*?" greedy)
    bool extended = false;     // x: blanks and "#" comments in the pattern are ignored
    bool russianRanges = true; // r: in a class, А-Я also holds Ё, а-я also ё, а-Я every Russian letter

    // These modifiers with the letters of `text` applied on top, as an
    // expression object that keeps its modifiers from call to call does.
    Modifiers With(std::string_view text) const;
    // The defaults with `text` applied.
    static Modifiers Parse(std::string_view text) { return Modifiers{}.With(text); }
    // All six letters in a fixed order; the defaults are "-i-ms-xgr".
    std::string Text() const;

    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// Backtracking limits of one match attempt; reaching one counts as no match.
// Header and file-name patterns stay far below them; nested repeats such as
// "(a+)+$" stop within milliseconds instead of running for hours.
inline constexpr std::uint32_t kMatchLimit = 1'000'000;   // backtracking steps
inline constexpr std::uint32_t kDepthLimit = 100'000;     // nested backtracking points
inline constexpr std::uint32_t kHeapLimitKiB = 64 * 1024; // memory for those points
inline constexpr std::size_t kJitStackBytes = 4 << 20;    // per thread, for JIT code
// Compiled patterns kept; the least recently used is dropped first.
inline constexpr std::size_t kCacheCapacity = 4096;

// One match: its groups as byte offsets into the subject it was found in
// (which must outlive the match).
class Match {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    Match(std::string_view subject, std::vector<std::size_t> offsets)
        : subject_(subject), offsets_(std::move(offsets)) {}

    // Number of groups including the whole match (group 0).
    std::size_t Size() const { return offsets_.size() / 2; }
    // Whether group `g` took part in the match.
    bool Matched(std::size_t g) const { return Position(g) != npos; }
    // Byte offset of group `g` in the subject; npos when it took no part.
    std::size_t Position(std::size_t g) const;
    // Byte length of group `g`; 0 when it took no part.
    std::size_t Length(std::size_t g) const;
    // Text of group `g`; empty when it took no part or does not exist.
    std::string_view operator[](std::size_t g) const;
    std::string_view Str() const { return (*this)[0]; }

private:
    std::string_view subject_;
    std::vector<std::size_t> offsets_; // start and end per group; npos when unset
};

namespace detail {
struct Compiled;
}
class MatchIterator;
class MatchRange;

// A compiled pattern. Cheap to copy; compiling goes through a thread-safe
// cache keyed by pattern and modifiers, so making the same Regex again is a
// look-up. One Regex may be used by several threads at once.
class Regex {
public:
    // Matches nothing.
    Regex();
    Regex(std::string_view pattern, Modifiers modifiers = {});
    Regex(std::string_view pattern, std::string_view modifiers);

    // False for an empty pattern (which has no match) and for one that did
    // not compile (reported through the problem sink when first compiled).
    bool Usable() const;
    // The compiler's message for a pattern that did not compile, else empty.
    const std::string& Error() const;
    const std::string& Pattern() const;
    // Number of capturing groups (group 0 not counted).
    std::size_t GroupCount() const;

    // The first match that starts at or after byte `offset`.
    std::optional<Match> Find(std::string_view subject, std::size_t offset = 0) const;
    // Whether the pattern matches anywhere in `subject`.
    bool Matches(std::string_view subject) const;
    // Every non-overlapping match from the start, in order; after an empty
    // match the search goes on one character further.
    //   for (const regex::Match& m : re.FindAll(text)) ...
    MatchRange FindAll(std::string_view subject) const;
    // The text of group `group` (0 = whole match) of every match, in order;
    // an empty text for a match in which the group took no part.
    std::vector<std::string> GroupTexts(std::string_view subject, std::size_t group = 0) const;
    // The whole matches, in order, joined without separator.
    std::string ConcatMatches(std::string_view subject) const;

private:
    friend class MatchIterator;
    std::shared_ptr<const detail::Compiled> compiled_;
};

class MatchIterator {
public:
    using value_type = Match;
    using difference_type = std::ptrdiff_t;
    using reference = const Match&;
    using pointer = const Match*;
    using iterator_category = std::input_iterator_tag;

    MatchIterator() = default;
    MatchIterator(const Regex& regex, std::string_view subject);

    const Match& operator*() const { return *current_; }
    const Match* operator->() const { return &*current_; }
    MatchIterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return !current_; }

private:
    std::shared_ptr<const detail::Compiled> compiled_;
    std::string_view subject_;
    std::size_t next_ = 0;
    std::optional<Match> current_;
};

class MatchRange {
public:
    MatchRange(const Regex& regex, std::string_view subject) : regex_(regex), subject_(subject) {}
    MatchIterator begin() const { return MatchIterator(regex_, subject_); }
    std::default_sentinel_t end() const { return {}; }

private:
    Regex regex_;
    std::string_view subject_;
};

// One-call forms for a pattern and modifier string held as text.
bool Matches(std::string_view subject, std::string_view pattern, std::string_view modifiers);
std::string ConcatMatches(std::string_view subject, std::string_view pattern, std::string_view modifiers);

// `text` with a backslash before every ASCII punctuation character, so that
// it matches itself literally when put into a pattern (outside a class; with
// "x" a blank would still be skipped).
std::string Quote(std::string_view text);

// A pattern that cannot be used; reported once per pattern and modifiers.
struct Problem {
    enum class Kind {
        BadPattern, // does not compile; never matches
        LimitHit,   // a match attempt reached a backtracking limit; counted as no match
    };
    Kind kind;
    std::string pattern;
    std::string modifiers; // Modifiers::Text()
    std::string message;   // the engine's explanation
};
// Called on the thread that met the problem, with no lock of this layer held.
using ProblemSink = std::function<void(const Problem&)>;
// Where problems go; an empty sink restores the default, a line on standard error.
void SetProblemSink(ProblemSink sink);

// Patterns are JIT-compiled by default when the machine allows. Switching
// JIT off (to compare the two in tests and benchmarks) affects the patterns
// compiled afterwards.
bool JitAvailable();
void SetJitEnabled(bool enabled);

// Drops every cached compiled pattern (Regex objects keep theirs).
void ClearCache();

} // namespace regex
