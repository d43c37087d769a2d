/*
 * Compiles patterns with PCRE2, keeps them in a process-wide cache and runs searches over them. A
 * Regex holds a shared, read-only Compiled that it gets from compile(), which asks the cache first
 * and build() second. Searches pass through matchAt, which uses match state private to the thread,
 * and both forEachMatch and MatchIterator move on by nextStart, so they yield the same matches.
 * Bad patterns and exceeded limits do not throw: they read as "no match" and are passed to the
 * problem sink.
 */
#include "platform/regex/regex.h"

#include "platform/regex/russian_ranges.h"

// Must come before the include: it makes the unsuffixed pcre2_ names stand for the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace regex {

namespace detail {

// Three states: code set means usable; no code with an error means the pattern was refused; no
// code and no error means the pattern was empty. After build() only limitReported changes, so
// threads can share one object.
struct Compiled {
    std::string pattern;
    Modifiers modifiers;
    std::string problemKey; // pattern and modifiers, for reporting once
    pcre2_code* code = nullptr;
    std::string error;
    std::uint32_t groupCount = 0;
    // Mutable because matching sees the object as const, atomic because several threads may hit a
    // limit at once.
    mutable std::atomic<bool> limitReported{false};

    // problemKey reads the member pattern, which is ready by then because members are initialised
    // in the order they are declared.
    Compiled(std::string_view p, Modifiers m)
        : pattern(p), modifiers(m), problemKey(m.Text() + '\n' + pattern) {}
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled() { pcre2_code_free(code); }
};

} // namespace detail

using detail::Compiled;

namespace {

// ---- modifier letters -------------------------------------------------------

constexpr std::string_view kLetters = "imsxgr";

// Returns a pointer to the member, so With can write and Text can read the flag through one table.
// Null means the letter is no modifier.
bool Modifiers::*flagOf(char letter) {
    switch (letter) {
    case 'i': case 'I': return &Modifiers::caseless;
    case 'm': case 'M': return &Modifiers::multiLine;
    case 's': case 'S': return &Modifiers::dotAll;
    case 'x': case 'X': return &Modifiers::extended;
    case 'g': case 'G': return &Modifiers::greedy;
    case 'r': case 'R': return &Modifiers::russianRanges;
    default: return nullptr;
    }
}

// ---- problems ---------------------------------------------------------------

void printProblem(const Problem& problem) {
    const char* what = problem.kind == Problem::Kind::BadPattern ? "pattern does not compile"
                                                                 : "match limit reached";
    std::fprintf(stderr, "regex: %s: \"%s\" (%s): %s\n", what, problem.pattern.c_str(),
                 problem.modifiers.c_str(), problem.message.c_str());
}

// ---- compile cache and shared state -----------------------------------------

constexpr std::size_t kRememberedProblems = 10'000;

// The list owns the key strings, and byKey holds views into them plus iterators to the nodes. List
// nodes stay put when others are added, removed or spliced, which keeps both valid; a node's map
// entry has to go before the node does.
struct Registry {
    std::mutex mutex;
    using Entry = std::pair<std::string, std::shared_ptr<const Compiled>>;
    std::list<Entry> recent; // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> byKey;
    std::unordered_set<std::string> reported; // problems already reported
    ProblemSink sink;
    std::atomic<bool> jit{true};
};

// A function-local static is created on first use, even when that is another file's static
// initialiser, and its creation is thread-safe.
Registry& registry() {
    static Registry instance;
    return instance;
}

// The sink is copied under the lock and called after it is released. A sink that compiles a
// pattern or replaces the sink would otherwise deadlock on this non-recursive mutex.
void report(Problem::Kind kind, const Compiled& compiled, std::string message) {
    Registry& reg = registry();
    ProblemSink sink;
    {
        std::lock_guard lock(reg.mutex);
        // The tag keeps the two kinds apart, so one pattern can be reported once for each.
        const char tag = kind == Problem::Kind::BadPattern ? 'B' : 'L';
        // Bounded, for a process fed endless distinct bad patterns; a rule
        // file holds far fewer, so each of its problems still shows once.
        if (reg.reported.size() >= kRememberedProblems) reg.reported.clear();
        if (!reg.reported.insert(tag + compiled.problemKey).second) return;
        sink = reg.sink;
    }
    const Problem problem{kind, compiled.pattern, compiled.modifiers.Text(), std::move(message)};
    if (sink)
        sink(problem);
    else
        printProblem(problem);
}

std::string errorText(int code) {
    PCRE2_UCHAR buffer[256];
    // A negative result means PCRE2 has no text for the code or the buffer was too small; the bare
    // number is given instead.
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

// Always returns an object, also for a refused pattern. The caller caches that too, so a bad
// pattern is neither compiled nor reported anew on each use.
std::shared_ptr<const Compiled> build(std::string_view pattern, Modifiers modifiers, bool jit) {
    auto compiled = std::make_shared<Compiled>(pattern, modifiers);
    if (pattern.empty()) return compiled; // no expression, no match, nothing to report

    // PCRE2_MATCH_INVALID_UTF lets subjects with broken UTF-8 be searched instead of rejected. \C
    // is forbidden because it matches a single byte and could split a character. PCRE2_UCP makes
    // classes such as \w follow Unicode properties.
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (modifiers.caseless) options |= PCRE2_CASELESS;
    if (modifiers.multiLine) options |= PCRE2_MULTILINE;
    if (modifiers.dotAll) options |= PCRE2_DOTALL;
    if (modifiers.extended) options |= PCRE2_EXTENDED;
    // The flag works in reverse: without g, quantifiers are lazy, so "a+" finds "a" in "aaa"; with
    // g it finds "aaa".
    if (!modifiers.greedy) options |= PCRE2_UNGREEDY;
    const std::string source = modifiers.russianRanges
                                   ? detail::WidenRussianRanges(pattern, modifiers.extended)
                                   : std::string(pattern);

    // CR, LF and CR LF all count as line ends for ^, $ and the dot, and \R matches just these. If
    // the context cannot be allocated, PCRE2 compiles with its defaults.
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (context) {
        pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
        pcre2_set_bsr(context, PCRE2_BSR_ANYCRLF);
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options,
                                   &errorCode, &errorOffset, context);
    pcre2_compile_context_free(context);

    if (!compiled->code) {
        // The offset counts bytes in the text given to PCRE2, which is the widened one when r is
        // set.
        compiled->error = errorText(errorCode) + " at offset " + std::to_string(errorOffset);
        report(Problem::Kind::BadPattern, *compiled, compiled->error);
        return compiled;
    }
    pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &compiled->groupCount);
    // Without JIT (refused by the machine or switched off) the interpreter runs.
    if (jit) pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
    return compiled;
}

std::shared_ptr<const Compiled> compile(std::string_view pattern, Modifiers modifiers) {
    Registry& reg = registry();
    const bool jit = reg.jit.load();
    std::string key;
    key.reserve(pattern.size() + 10);
    // Text() names every modifier in a fixed order, so equal settings give equal keys however they
    // were written. With JIT on and i and g set, the key is "Ji-m-s-xg-r", a line feed and the
    // pattern.
    key.append(jit ? "J" : "I").append(modifiers.Text()).append(1, '\n').append(pattern);
    {
        std::lock_guard lock(reg.mutex);
        if (auto found = reg.byKey.find(key); found != reg.byKey.end()) {
            // Moves the node to the front without copying, so the iterator stored in byKey stays
            // valid.
            reg.recent.splice(reg.recent.begin(), reg.recent, found->second);
            return found->second->second;
        }
    }
    // Compiled outside the lock: a slow pattern holds up no other thread.
    auto compiled = build(pattern, modifiers, jit);
    std::lock_guard lock(reg.mutex);
    // Another thread may have compiled the same key meanwhile. Its entry wins and this result is
    // dropped, which keeps one list node per key.
    if (auto found = reg.byKey.find(key); found != reg.byKey.end()) return found->second->second;
    reg.recent.emplace_front(std::move(key), compiled);
    // The map key must view the string inside the list node; the local key has been moved from.
    reg.byKey.emplace(reg.recent.front().first, reg.recent.begin());
    while (reg.recent.size() > kCacheCapacity) {
        // Erased first, because the map's key is a view into the node about to be removed. A Regex
        // still using the evicted pattern keeps it alive through its shared_ptr.
        reg.byKey.erase(reg.recent.back().first);
        reg.recent.pop_back();
    }
    return compiled;
}

// ---- matching ---------------------------------------------------------------

// Per-thread match state: limits, the JIT stack and a result vector that
// grows to the largest group count seen, so matching allocates nothing.
class Scratch {
public:
    // If the context cannot be created it stays null, and matchAt then refuses to search. Without
    // the larger JIT stack matching still works, on PCRE2's small default one.
    Scratch() {
        context_ = pcre2_match_context_create(nullptr);
        if (!context_) return;
        pcre2_set_match_limit(context_, kMatchLimit);
        pcre2_set_depth_limit(context_, kDepthLimit);
        pcre2_set_heap_limit(context_, kHeapLimitKiB);
        jitStack_ = pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr);
        if (jitStack_) pcre2_jit_stack_assign(context_, nullptr, jitStack_);
    }
    ~Scratch() {
        pcre2_match_data_free(data_);
        pcre2_jit_stack_free(jitStack_);
        pcre2_match_context_free(context_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    pcre2_match_context* context() const { return context_; }

    // Slot 0 is the whole match, hence groupCount + 1 pairs. The block only grows: 3 groups get
    // the minimum of 16 pairs, a later pattern with 20 groups gets 21. After a failed allocation
    // data_ is null and the next call tries again.
    pcre2_match_data* dataFor(std::uint32_t groupCount) {
        if (!data_ || groupCount + 1 > pairs_) {
            pcre2_match_data_free(data_);
            pairs_ = std::max<std::uint32_t>(groupCount + 1, 16);
            data_ = pcre2_match_data_create(pairs_, nullptr);
        }
        return data_;
    }

private:
    pcre2_match_context* context_ = nullptr;
    pcre2_jit_stack* jitStack_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    std::uint32_t pairs_ = 0;
};

// One instance per thread: match data and a JIT stack must not be used by two matches at the same
// time.
Scratch& scratch() {
    thread_local Scratch instance;
    return instance;
}

// Running out of memory counts as a limit as well, so it is reported rather than passing for a
// plain mismatch.
bool isLimit(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY;
}

// The group offsets of the first match at or after `offset` (valid until the
// next match on this thread), or null: no match, a limit or a pattern that
// did not compile.
const PCRE2_SIZE* matchAt(const Compiled& compiled, std::string_view subject, std::size_t offset) {
    // An offset equal to the size is allowed, since an empty match can lie at the very end.
    if (!compiled.code || offset > subject.size()) return nullptr;
    Scratch& state = scratch();
    pcre2_match_data* data = state.dataFor(compiled.groupCount);
    if (!data || !state.context()) return nullptr; // out of memory: no match rather than no limits
    // A default-constructed view has null data, so an empty literal stands in for it.
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data() ? subject.data() : "");
    const int rc = pcre2_match(compiled.code, text, subject.size(), offset, 0, data, state.context());
    // rc is the highest group set plus one. For "(a)|(b)" on "a" it is 2, so the pair of group 2,
    // at indexes 4 and 5, is overwritten with PCRE2_UNSET. It is not 0, because dataFor supplies a
    // pair for every group.
    if (rc > 0) {
        PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data);
        // Groups past the last one set are not guaranteed to read as unset.
        std::fill(offsets + 2 * rc, offsets + 2 * (compiled.groupCount + 1), PCRE2_UNSET);
        return offsets;
    }
    // The exchange lets only the first limit hit of this object through; later ones cost no lock.
    if (isLimit(rc) && !compiled.limitReported.exchange(true))
        report(Problem::Kind::LimitHit, compiled, errorText(rc));
    return nullptr;
}

// Bytes of the character at `pos`: a whole UTF-8 sequence, or one byte of an invalid one.
std::size_t charLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // 0xC0, 0xC1 and bytes from 0xF5 up start no valid sequence, nor does a continuation byte, so
    // they count as one byte. D0 96 gives 2, but D0 41 gives 1 because the second byte is no
    // continuation.
    const std::size_t want = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (pos + want > text.size()) return 1;
    for (std::size_t i = 1; i < want; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    return want;
}

// Where the search goes on after a match from `begin` to `end`: at its end,
// or one character further after an empty match; past the subject's end
// (size + 1) when nothing is left.
std::size_t nextStart(std::string_view subject, std::size_t from, const PCRE2_SIZE* offsets) {
    // The result is always greater than `from`, which is what ends the loops. With "x*" on "ab"
    // the empty matches at 0, 1 and 2 lead to 1, 2 and 3, and 3 is past the end. Taking the
    // maximum with `from` covers patterns using \K, whose reported bounds can lie before the
    // search start.
    const std::size_t begin = offsets[0];
    const std::size_t end = std::max<std::size_t>(offsets[1], from);
    if (end > begin && end > from) return end;
    return end >= subject.size() ? subject.size() + 1 : end + charLength(subject, end);
}

// Calls `onMatch(offsets)` for every non-overlapping match, in order.
template <class OnMatch>
void forEachMatch(const Compiled& compiled, std::string_view subject, OnMatch&& onMatch) {
    std::size_t from = 0;
    while (from <= subject.size()) {
        const PCRE2_SIZE* offsets = matchAt(compiled, subject, from);
        if (!offsets) return;
        // The offsets point into the thread's match data, so the callback must not run another
        // match on this thread.
        onMatch(offsets);
        from = nextStart(subject, from, offsets);
    }
}

Match makeMatch(const Compiled& compiled, std::string_view subject, const PCRE2_SIZE* offsets) {
    // Copies the offsets, because the next match on this thread overwrites them.
    return Match(subject, std::vector<std::size_t>(offsets, offsets + 2 * (compiled.groupCount + 1)));
}

// Shared by default-constructed Regex objects, which thus need neither the cache nor its lock.
const std::shared_ptr<const Compiled>& nothing() {
    static const std::shared_ptr<const Compiled> instance = std::make_shared<Compiled>("", Modifiers{});
    return instance;
}

} // namespace

// ---- Modifiers --------------------------------------------------------------

Modifiers Modifiers::With(std::string_view text) const {
    // Starts from the current flags and changes only the letters named. "i-gm" turns i on, g off
    // and m on. A skipped character does not use up the "-", so "-?i" turns i off.
    Modifiers result = *this;
    bool on = true;
    for (const char ch : text) {
        if (ch == '-') {
            on = false;
            continue;
        }
        bool Modifiers::*flag = flagOf(ch);
        if (!flag) continue; // not a modifier letter: skipped
        result.*flag = on;
        on = true; // "-" reaches only the next letter
    }
    return result;
}

// Every letter appears, with "-" before those that are off, so With(Text()) sets all the flags
// whatever it starts from.
std::string Modifiers::Text() const {
    std::string result;
    for (const char letter : kLetters) {
        if (!(this->*flagOf(letter))) result.push_back('-');
        result.push_back(letter);
    }
    return result;
}

// ---- Match ------------------------------------------------------------------

std::size_t Match::Position(std::size_t g) const {
    // An unset group returns its stored PCRE2_UNSET; npos is for group numbers that do not exist.
    return g < Size() ? offsets_[2 * g] : npos;
}

std::size_t Match::Length(std::size_t g) const {
    if (!Matched(g)) return 0;
    return offsets_[2 * g + 1] - offsets_[2 * g];
}

std::string_view Match::operator[](std::size_t g) const {
    if (!Matched(g)) return {};
    return subject_.substr(offsets_[2 * g], Length(g));
}

// ---- Regex ------------------------------------------------------------------

Regex::Regex() : compiled_(nothing()) {}

Regex::Regex(std::string_view pattern, Modifiers modifiers) : compiled_(compile(pattern, modifiers)) {}

Regex::Regex(std::string_view pattern, std::string_view modifiers)
    : Regex(pattern, Modifiers::Parse(modifiers)) {}

// False for an empty pattern as well as a bad one; only the bad one has an Error text.
bool Regex::Usable() const { return compiled_->code != nullptr; }
const std::string& Regex::Error() const { return compiled_->error; }
const std::string& Regex::Pattern() const { return compiled_->pattern; }
std::size_t Regex::GroupCount() const { return compiled_->groupCount; }

std::optional<Match> Regex::Find(std::string_view subject, std::size_t offset) const {
    // The search starts at the offset but sees the whole subject, so "^b" does not match "ab" from
    // offset 1 and lookbehind can read the earlier text.
    const PCRE2_SIZE* offsets = matchAt(*compiled_, subject, offset);
    if (!offsets) return std::nullopt;
    return makeMatch(*compiled_, subject, offsets);
}

bool Regex::Matches(std::string_view subject) const {
    return matchAt(*compiled_, subject, 0) != nullptr;
}

MatchRange Regex::FindAll(std::string_view subject) const { return MatchRange(*this, subject); }

std::vector<std::string> Regex::GroupTexts(std::string_view subject, std::size_t group) const {
    std::vector<std::string> texts;
    forEachMatch(*compiled_, subject, [&](const PCRE2_SIZE* offsets) {
        // A missing or unset group still adds an empty string, so entry n belongs to match n:
        // "(a)|b" on "ab" with group 1 gives "a" and "".
        if (group > compiled_->groupCount || offsets[2 * group] == PCRE2_UNSET)
            texts.emplace_back();
        else
            texts.emplace_back(subject.substr(offsets[2 * group], offsets[2 * group + 1] - offsets[2 * group]));
    });
    return texts;
}

std::string Regex::ConcatMatches(std::string_view subject) const {
    std::string joined;
    forEachMatch(*compiled_, subject,
                 [&](const PCRE2_SIZE* offsets) { joined.append(subject.substr(offsets[0], offsets[1] - offsets[0])); });
    return joined;
}

// ---- MatchIterator ----------------------------------------------------------

MatchIterator::MatchIterator(const Regex& regex, std::string_view subject)
    : compiled_(regex.compiled_), subject_(subject) {
    // Advances at once, so a new iterator already stands on the first match, or at the end if
    // there is none.
    ++*this;
}

MatchIterator& MatchIterator::operator++() {
    // An empty current_ is what marks the end.
    current_.reset();
    if (next_ > subject_.size()) return *this;
    const PCRE2_SIZE* offsets = matchAt(*compiled_, subject_, next_);
    if (!offsets) {
        // Past the size, so a further increment returns without searching again.
        next_ = subject_.size() + 1;
        return *this;
    }
    current_ = makeMatch(*compiled_, subject_, offsets);
    // nextStart needs the old next_, the place this search began.
    next_ = nextStart(subject_, next_, offsets);
    return *this;
}

// ---- free functions ---------------------------------------------------------

bool Matches(std::string_view subject, std::string_view pattern, std::string_view modifiers) {
    // Construction goes through the cache, so repeated calls with one pattern cost a lookup, not a
    // compilation.
    return Regex(pattern, modifiers).Matches(subject);
}

std::string ConcatMatches(std::string_view subject, std::string_view pattern, std::string_view modifiers) {
    return Regex(pattern, modifiers).ConcatMatches(subject);
}

std::string Quote(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + text.size() / 4);
    for (const char ch : text) {
        // Only ASCII punctuation is escaped: "a.b*" becomes "a\.b\*". A backslash before a letter
        // or digit would create an escape such as \d or a back reference, and bytes of multi-byte
        // characters must stay as they are.
        const bool punctuation = (ch >= '!' && ch <= '/') || (ch >= ':' && ch <= '@') ||
                                 (ch >= '[' && ch <= '`') || (ch >= '{' && ch <= '~');
        if (punctuation) quoted.push_back('\\');
        quoted.push_back(ch);
    }
    return quoted;
}

void SetProblemSink(ProblemSink sink) {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    // An empty sink brings back printing to stderr.
    reg.sink = std::move(sink);
}

// Tells whether the PCRE2 library was built with JIT, whatever SetJitEnabled was given.
bool JitAvailable() {
    std::uint32_t available = 0;
    pcre2_config(PCRE2_CONFIG_JIT, &available);
    return available != 0;
}

void SetJitEnabled(bool enabled) { registry().jit = enabled; }

void ClearCache() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    // The map goes first because its keys view strings in the list. Live Regex objects keep their
    // patterns, and the record of reported problems stays, so recompiling a bad pattern does not
    // report it again.
    reg.byKey.clear();
    reg.recent.clear();
}

} // namespace regex
