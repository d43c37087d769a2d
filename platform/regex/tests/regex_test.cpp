/*
 * Checks the public regex interface: modifier strings, matching, problem reports, quoting and use
 * from several threads. The matching tests run twice through a parameterized fixture, once with
 * JIT and once with the interpreter, and expect the same results from both. Tests that look at
 * problems install a log as the process-wide sink for their own duration. As a problem is reported
 * once per process, they add a fresh comment group to their patterns, or a repeated run would find
 * the log empty.
 */
#include "platform/regex/regex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


namespace {

// Collects reported problems instead of printing them.
class ProblemLog {
public:
    // The sink keeps a pointer to this object, so the log must stay in place until its destructor
    // has put the default sink back.
    ProblemLog() {
        regex::SetProblemSink([this](const regex::Problem& problem) {
            // Problems arrive on whichever thread met them, so several may be appending at once.
            std::lock_guard lock(mutex_);
            problems_.push_back(problem);
        });
    }
    ~ProblemLog() { regex::SetProblemSink({}); }

    std::vector<regex::Problem> problems() const {
        std::lock_guard lock(mutex_);
        return problems_;
    }
    std::size_t count(const std::string& pattern) const {
        std::size_t n = 0;
        // Goes through problems(), which takes the lock itself; holding the mutex here as well
        // would deadlock, since it is not recursive.
        for (const auto& problem : problems())
            if (problem.pattern == pattern) ++n;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<regex::Problem> problems_;
};

// Problems are reported once per process: every test run gets its own
// patterns (a comment group changes the key, not the meaning).
std::string RunTag() {
    static int runs = 0;
    return "(?#run " + std::to_string(++runs) + ")";
}

// Copies each matched text into a string, so the result does not depend on `text` staying alive.
std::vector<std::pair<std::size_t, std::string>> allMatches(const regex::Regex& re, std::string_view text) {
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const regex::Match& m : re.FindAll(text)) found.emplace_back(m.Position(0), std::string(m.Str()));
    return found;
}

// ---- modifier strings -------------------------------------------------------

struct ModifierCase {
    const char* text;
    bool i, m, s, g, x, r;
};

TEST(RegexModifiers, ParseTable) {
    const ModifierCase cases[] = {
        // text            i      m      s      g      x      r
        {"",               false, false, true,  true,  false, true},  // the defaults
        {"mgi-r-s",        true,  true,  false, true,  false, false},
        {"mg-i-r-s",       false, true,  false, true,  false, false},
        {"mg-ir-s",        false, true,  false, true,  false, true},  // "-" reaches only the "i"
        {"is-m-g",         true,  false, true,  false, false, true},
        {"-i-m-s-x-g",     false, false, false, false, false, true},
        {"isg-m-x",        true,  false, true,  true,  false, true},
        {"i-s-g-m-x",      true,  false, false, false, false, true},
        {"igms-x",         true,  true,  true,  true,  false, true},
        {"ig-m-s-x",       true,  false, false, true,  false, true},
        {"MGI-R-S",        true,  true,  false, true,  false, false},
        {"x",              false, false, true,  true,  true,  true},
        {"m?-qi",          false, true,  true,  true,  false, true},  // unknown letters are skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const regex::Modifiers m = regex::Modifiers::Parse(c.text);
        EXPECT_EQ(m.caseless, c.i);
        EXPECT_EQ(m.multiLine, c.m);
        EXPECT_EQ(m.dotAll, c.s);
        EXPECT_EQ(m.greedy, c.g);
        EXPECT_EQ(m.extended, c.x);
        EXPECT_EQ(m.russianRanges, c.r);
        // Text() names all six letters, so parsing it must give back the same set whatever the
        // defaults are.
        EXPECT_EQ(regex::Modifiers::Parse(m.Text()), m) << m.Text();
    }
    EXPECT_EQ(regex::Modifiers{}.Text(), "-i-ms-xgr");
}

TEST(RegexModifiers, LettersNotNamedKeepTheirValue) {
    // A session object sets "is-m-g" once and then only "i": m and g stay off.
    const regex::Modifiers state = regex::Modifiers::Parse("is-m-g").With("-s");
    // Caseless on and greedy off both differ from the defaults, which shows that With() builds on
    // the object it is called on and not on a fresh one.
    EXPECT_TRUE(state.caseless);
    EXPECT_FALSE(state.dotAll);
    EXPECT_FALSE(state.multiLine);
    EXPECT_FALSE(state.greedy);
}

// ---- matching, under JIT and under the interpreter ----------------------------

class RegexEngines : public ::testing::TestWithParam<bool> {
protected:
    // GoogleTest builds a new fixture for each test, so the JIT run and the interpreter run of one
    // test get different tags.
    std::string tag_ = RunTag();
    std::string tagged(const std::string& pattern) const { return pattern + tag_; }

    void SetUp() override {
        // The skip leaves SetUp at once and the test body does not run, so interpreter results
        // cannot pass for JIT ones.
        if (GetParam() && !regex::JitAvailable()) GTEST_SKIP() << "no JIT on this machine";
        regex::SetJitEnabled(GetParam());
    }
    // The switch is global, so it is put back for tests outside this fixture.
    void TearDown() override { regex::SetJitEnabled(true); }
};

INSTANTIATE_TEST_SUITE_P(Jit, RegexEngines, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Jit" : "Interpreter"; });

// An empty `expected` stands for no match as well as for empty matches only, as both join to
// nothing.
struct MatchCase {
    const char* pattern;
    const char* modifiers;
    const char* subject;
    const char* expected; // all whole matches joined
};

// Each row differs from a neighbour mostly in one modifier, so a failure points at one letter.
// With "-g", "<.*>" on "<a>x<b>" stops at the first ">", finds "<a>" and then "<b>", and the
// joined text is "<a><b>"; the greedy form takes the whole subject, "x" included.
TEST_P(RegexEngines, ModifierBehaviour) {
    const MatchCase cases[] = {
        {"abc", "i", "xABCx", "ABC"},
        {"abc", "-i", "xABCx", ""},
        {"^b", "m", "a\r\nb", "b"},
        {"^b", "-m", "a\r\nb", ""},
        {"a$", "m", "a\r\nb", "a"},
        {"^b", "m", "a\rb", "b"},       // a lone CR ends a line too
        {"a.b", "s", "a\nb", "a\nb"},
        {"a.b", "-s", "a\nb", ""},
        {"a.b", "-s", "a\rb", ""},
        {"<.*>", "g", "<a>x<b>", "<a>x<b>"},
        {"<.*>", "-g", "<a>x<b>", "<a><b>"},     // two lazy matches, joined
        {"<.*?>", "-g", "<a>x<b>", "<a>x<b>"},   // "?" turns a lazy repeat greedy again
        {"a b # note", "x", "ab a b", "ab"},
        {"a b # note", "-x", "ab a b", ""},
        // r: the Cyrillic ranges take in Ё/ё, а-Я is every Russian letter.
        {"[А-Я]+", "r", "ЁЛКА", "ЁЛКА"},
        {"[А-Я]+", "-r", "ЁЛКА", "ЛКА"},
        {"[а-я]+", "r", "ёлка", "ёлка"},
        {"[а-я]+", "-r", "ёлка", "лка"},
        {"[^А-Я]+", "r", "ЁЖ ёж", " ёж"},
        {"[а-Я]+", "r", "ЁжиК, ёж", "ЁжиКёж"},
        {"[\\]А-Я]+", "r", "]Ё]", "]Ё]"},
        {"\\Q[А-Я]\\E", "r", "[А-Я]", "[А-Я]"},  // literal text is left alone
        // The "Is uppercase" operator with its own modifiers.
        {"^(.)*:([A-Z\\d\\sА-Я])+\\Z", "mg-ir-s", "Subject: ЁЛКИ 2024", "Subject: ЁЛКИ 2024"},
        {"^(.)*:([A-Z\\d\\sА-Я])+\\Z", "mg-i-r-s", "Subject: ЁЛКИ 2024", ""},
        {"^(.)*:([A-Z\\d\\sА-Я])+\\Z", "mg-ir-s", "Subject: Ёлки", ""},
        // Cyrillic caseless matching.
        {"я", "i", "Я", "Я"},
        {"Я", "i", "я", "я"},
        {"ё", "i", "Ё", "Ё"},
        {"Ё", "i", "ё", "ё"},
        {"привет", "i", "ПРИВЕТ, Привет", "ПРИВЕТПривет"},
        {"привет", "-i", "ПРИВЕТ", ""},
        {"[а-я]+", "ir", "ЁЖ", "ЁЖ"},
        // Words are words in every script.
        {"(^|\\W)скидка($|\\W)", "mg-i-r-s", "Subject: скидками", ""},
        {"(^|\\W)скидка($|\\W)", "mg-i-r-s", "Subject: скидка!", " скидка!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.modifiers + " / " + c.subject);
        EXPECT_EQ(regex::ConcatMatches(c.subject, c.pattern, c.modifiers), c.expected);
    }
}

// With "s" off, ".*" stops before the CR, and the repeated group goes on only when CR LF is
// followed by white space. The two folded lines are therefore taken in, while "To:" begins with a
// letter and ends the match.
TEST_P(RegexEngines, HeaderFieldsStopAtTheNextField) {
    const std::string header =
        "From: Ivan <ivan@example.ru>\r\n"
        "Subject: =?koi8-r?B?8NLJ18XU?=\r\n"
        "\tsecond line\r\n"
        "  third line\r\n"
        "To: me@example.org\r\n";
    EXPECT_EQ(regex::ConcatMatches(header, "^Subject:(.*)(\\r\\n\\s+(.*))*", "mgi-r-s"),
              "Subject: =?koi8-r?B?8NLJ18XU?=\r\n\tsecond line\r\n  third line");
    EXPECT_EQ(regex::ConcatMatches(header, "^To: (.*)(\\r\\n\\s+(.*))*", "mgi-r-s"), "To: me@example.org");
    // Bare LF line ends: "^" still finds the second line and ".*" still stops at its end, though
    // the CR LF group takes no part.
    EXPECT_EQ(regex::ConcatMatches("X: 1\nsubject: hi\nTo: x", "^Subject:(.*)(\\r\\n\\s+(.*))*", "mgi-r-s"),
              "subject: hi");
}

TEST_P(RegexEngines, SubMatchesWithPositions) {
    const regex::Regex re("(\\w+)@(\\w+)(!)?", "");
    ASSERT_TRUE(re.Usable());
    EXPECT_EQ(re.GroupCount(), 3u);
    const std::string text = "Кому: ваня@хост, b@c!";
    const auto first = re.Find(text);
    ASSERT_TRUE(first);
    // Four groups, although the optional third one is unset: unset groups at the end are counted
    // too.
    EXPECT_EQ(first->Size(), 4u);
    EXPECT_EQ((*first)[0], "ваня@хост");
    EXPECT_EQ(first->Position(1), text.find("ваня"));
    // Offsets and lengths are in bytes: "ваня" is 4 letters but 8 bytes, and it starts at byte 10,
    // after "Кому: ".
    EXPECT_EQ(first->Length(1), std::string("ваня").size());
    EXPECT_EQ((*first)[2], "хост");
    EXPECT_FALSE(first->Matched(3));
    EXPECT_EQ((*first)[3], "");
    EXPECT_EQ(first->Position(3), regex::Match::npos);
    // A group number beyond the last group yields empty text and no out-of-range access.
    EXPECT_EQ((*first)[7], "");

    // Resumes right after the first match: it starts at byte 10 and is 8 + 1 + 8 = 17 bytes long,
    // so the search starts at 27.
    const auto second = re.Find(text, first->Position(0) + first->Length(0));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Str(), "b@c!");
    EXPECT_EQ((*second)[3], "!");

    EXPECT_EQ(re.GroupTexts(text, 2), (std::vector<std::string>{"хост", "c"}));
    EXPECT_EQ(re.GroupTexts(text, 3), (std::vector<std::string>{"", "!"}));
    // An offset past the end counts as no match; it is not an error.
    EXPECT_FALSE(re.Find(text, text.size() + 1));
}

TEST_P(RegexEngines, IterationGoesOnOneCharacterAfterAnEmptyMatch) {
    using Found = std::vector<std::pair<std::size_t, std::string>>;
    // At 0 the "b" allows only an empty match, so the search moves to 1 and takes "aaa". That
    // match ends at 4, where "c" gives another empty one, and the end of the subject at 5 gives
    // the last.
    EXPECT_EQ(allMatches(regex::Regex("a*"), "baaac"), (Found{{0, ""}, {1, "aaa"}, {4, ""}, {5, ""}}));
    // A character is a whole UTF-8 sequence.
    EXPECT_EQ(allMatches(regex::Regex("x*"), "яё"), (Found{{0, ""}, {2, ""}, {4, ""}}));
    EXPECT_EQ(allMatches(regex::Regex("\\d+"), "a1b22c333"), (Found{{1, "1"}, {3, "22"}, {6, "333"}}));
    EXPECT_EQ(allMatches(regex::Regex("\\d+"), ""), Found{});
    EXPECT_EQ(allMatches(regex::Regex("^"), ""), (Found{{0, ""}}));
    EXPECT_EQ(regex::Regex("a*").ConcatMatches("baaac"), "aaa");
}

// PCRE2 itself would let an empty pattern match at any position. Here it has no match and yet is
// no mistake: Usable() is false, but Error() stays empty and nothing reaches the sink.
TEST_P(RegexEngines, EmptyExpressionHasNoMatch) {
    ProblemLog log;
    const regex::Regex empty("", "mgi-r-s");
    EXPECT_FALSE(empty.Usable());
    EXPECT_TRUE(empty.Error().empty());
    EXPECT_FALSE(empty.Matches("anything"));
    EXPECT_FALSE(empty.Find(""));
    EXPECT_EQ(allMatches(empty, "abc").size(), 0u);
    EXPECT_FALSE(regex::Regex().Matches(""));
    EXPECT_TRUE(log.problems().empty());
}

TEST_P(RegexEngines, InvalidUtf8SubjectsDoNotCrash) {
    // Holds bytes that cannot start a character, a lead byte followed by "x" and a three-byte
    // sequence cut short before "y".
    const std::string junk = "\xff\xfe" "абв" "\xc0" "\xd0" "x\xe2\x82" "y";
    EXPECT_EQ(regex::ConcatMatches(junk, "[а-я]+", ""), "абв");
    EXPECT_EQ(regex::ConcatMatches(junk, "x", "i"), "x");
    EXPECT_EQ(regex::ConcatMatches(junk, "(?:a|)", ""), "");
    std::size_t count = 0;
    // The range keeps its own copy of the Regex, so looping over a temporary is fine. The empty
    // pattern adds nothing to the count; what the check below sees comes from ".?".
    for (const auto& m : regex::Regex("").FindAll(junk)) count += m.Size();
    for (const auto& m : regex::Regex(".?").FindAll(junk)) count += m.Size();
    EXPECT_GT(count, 0u);
    // Matches never include an invalid sequence.
    EXPECT_EQ(regex::ConcatMatches(junk, ".+", "s"), "абвxy");
}

TEST_P(RegexEngines, CatastrophicBacktrackingCountsAsNoMatch) {
    ProblemLog log;
    // The "b" at the end keeps "$" from matching after the run of "a". "(a+)+" can split 40
    // letters in 2^39 ways, and a plain backtracking search would try them before giving up.
    const std::string subject = std::string(40, 'a') + "b";
    // Unbounded, each of these runs for hours.
    for (const std::string& pattern : {tagged("(a+)+$"), tagged("(a|aa)+$"), tagged("(.*a){20}$")}) {
        SCOPED_TRACE(pattern);
        const regex::Regex re(pattern, "");
        // Running into a limit does not make a pattern unusable; it compiled, and it may still
        // match other subjects.
        ASSERT_TRUE(re.Usable());
        EXPECT_FALSE(re.Matches(subject));
        EXPECT_EQ(re.ConcatMatches(subject), "");
        EXPECT_FALSE(re.Matches(subject)); // still answers, reported only once
        EXPECT_EQ(log.count(pattern), 1u);
    }
    for (const auto& problem : log.problems()) EXPECT_EQ(problem.kind, regex::Problem::Kind::LimitHit);
}

// Guards the limits from the other side: they must not be lowered so far that ordinary long input
// stops matching. 30000 repeats stay under the 100000 nested points of kDepthLimit.
TEST_P(RegexEngines, LongLegitimateSubjectsStayWithinTheLimits) {
    // The "Equals" operator on a long folded field: a capturing repeat per character.
    const std::string field = "Subject:" + std::string(30000, 'x') + ": offer ";
    // The greedy "(.)*" first runs to the end of the field and then backs up to the last ":", the
    // one before " offer ".
    EXPECT_TRUE(regex::Matches(field, "^(.)*:(\\s)*offer(\\s)*\\Z", "mg-i-r-s"));
    const std::string body = "filename=\"" + std::string(20000, 'n') + ".exe\"";
    const auto names = regex::Regex("filename=\\\"((.)*)\\\"", "mgi-r-s").GroupTexts(body, 1);
    ASSERT_EQ(names.size(), 1u);
    // Group 1 leaves out the quotes: 20000 letters plus the 4 of ".exe".
    EXPECT_EQ(names[0].size(), 20004u);
}

TEST_P(RegexEngines, BadPatternNeverMatchesAndIsReportedOnce) {
    ProblemLog log;
    // The tag does not close the open "(": its ")" belongs to the comment group, so the pattern
    // stays broken.
    const std::string bad = tagged("file(1.exe");
    for (int round = 0; round < 3; ++round) {
        const regex::Regex re(bad, "mgi-r-s");
        EXPECT_FALSE(re.Usable());
        EXPECT_FALSE(re.Error().empty());
        EXPECT_FALSE(re.Matches("file(1.exe"));
        EXPECT_EQ(re.ConcatMatches("file(1.exe"), "");
        EXPECT_EQ(allMatches(re, "file(1.exe").size(), 0u);
        regex::ClearCache(); // even compiled anew, it is not reported again
    }
    // With "r" the range would be rewritten to А-яЁё and compile.
    EXPECT_EQ(regex::ConcatMatches("x", tagged("[а-Я]"), "-r"), ""); // reversed range without r
    EXPECT_FALSE(regex::Matches("\xd0", tagged("\xd0"), ""));      // pattern not valid UTF-8
    const auto problems = log.problems();
    // One entry for the pattern tried in three rounds, one for the reversed range and one for the
    // invalid UTF-8.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].kind, regex::Problem::Kind::BadPattern);
    EXPECT_EQ(problems[0].pattern, bad);
    // Reports carry the normalized spelling and not the caller's: "mgi-r-s" becomes "im-s-xg-r".
    EXPECT_EQ(problems[0].modifiers, regex::Modifiers::Parse("mgi-r-s").Text());
    EXPECT_NE(problems[0].message.find("offset"), std::string::npos) << problems[0].message;
    EXPECT_EQ(problems[1].pattern, tagged("[а-Я]"));
}

// ---- quoting ----------------------------------------------------------------

TEST(RegexQuote, EveryPunctuationCharacterMatchesItself) {
    std::string punctuation;
    for (char ch = '!'; ch <= '~'; ++ch)
        if (!std::isalnum(static_cast<unsigned char>(ch))) punctuation.push_back(ch);
    // "!" to "~" spans 94 characters; without 52 letters and 10 digits, 32 remain.
    ASSERT_EQ(punctuation.size(), 32u);

    for (const char ch : punctuation) {
        const std::string one(1, ch);
        SCOPED_TRACE(one);
        EXPECT_EQ(regex::Quote(one), "\\" + one);
        // Under "x" a bare "#" would start a comment and vanish from the pattern, so this also
        // shows that the backslash protects it.
        for (const char* modifiers : {"mgi-r-s", "x"}) {
            const regex::Regex re(regex::Quote(one), modifiers);
            ASSERT_TRUE(re.Usable()) << re.Error();
            EXPECT_EQ(re.ConcatMatches("ab" + one + "c" + one), one + one);
            // The subject has no punctuation, so a match would mean that the backslash had given
            // the character a special meaning.
            EXPECT_FALSE(re.Matches("abc 123 Я"));
        }
    }
    const std::string subject = "xx" + punctuation + "yy" + punctuation;
    const auto found = regex::Regex(regex::Quote(punctuation)).Find(subject);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Position(0), 2u);
    EXPECT_EQ(found->Str(), punctuation);
    // Letters, digits, blanks and Cyrillic are left as they are.
    EXPECT_EQ(regex::Quote("Аб c1_"), "Аб c1\\_");
    EXPECT_EQ(regex::Quote("file[1].exe"), "file\\[1\\]\\.exe");
}

// ---- threads ----------------------------------------------------------------

TEST(RegexThreads, CompileAndMatchFromManyThreads) {
    ProblemLog log;
    const std::string tag = RunTag();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes only its own element and needs no
    // lock.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        // `t` is captured by value because the loop goes on changing it; the tag and the vector
        // outlive the threads, which are joined below.
        threads.emplace_back([t, &tag, &failures] {
            for (int i = 0; i < 300; ++i) {
                const std::string word = "w" + std::to_string((i * 7 + t) % 50);
                const std::string text = "a " + word + " b " + word;
                if (regex::ConcatMatches(text, "\\b" + word + "\\b", "mgi-r-s") != word + word) ++failures[t];
                if (regex::Matches(text, "(" + word + tag, "")) ++failures[t];
                // Empties the cache in rounds 0, 100 and 200 while other threads may be compiling
                // or matching; a Regex in use holds its compiled pattern itself.
                if (i % 100 == 0) regex::ClearCache();
            }
        });
    }
    // The join must come before the counters and the log are read, and before `log` is destroyed,
    // because the sink still points to it.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    for (int n = 0; n < 50; ++n) EXPECT_EQ(log.count("(w" + std::to_string(n) + tag), 1u);
}

} // namespace
