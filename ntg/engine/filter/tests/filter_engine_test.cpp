// Judging headers and attachments by the filter rules, the rule file, and the
// regular-expression helpers of the filter engine.
#include "filter_test_support.h"

#include "platform/dataset/table.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>

namespace ntg {
namespace {

using namespace filtertest;

// Clearing the folder keeps the tables in memory, so a test that needs no files builds its engine
// from this. Tests that read the stored tables back set a real folder instead.
FilterDataOptions InMemory() {
    FilterDataOptions options;
    options.folder.clear();
    return options;
}

// Builds a complete header around the given Subject line. The argument is raw header text without
// its final CR LF, so it may carry folded lines or further fields, as "Subject: buy\r\n cheap
// pills" does. The Date line behind it keeps the Subject from being the last field.
std::string Header(std::string_view subject_line) {
    std::string header = "Return-Path: <alice@example.com>\r\n"
                         "Received: from mx.example.com (mx.example.com [192.0.2.1])\r\n"
                         "\tby mail.example.org; Tue, 1 Jul 2003 10:52:37 +0200\r\n"
                         "From: Alice <alice@example.com>\r\n"
                         "To: bob@example.org\r\n";
    // An empty argument leaves the field out altogether. That is the missing state, which
    // kIsMissing must tell from the blank "Subject:   ".
    if (!subject_line.empty()) header += std::string(subject_line) + "\r\n";
    header += "Date: Tue, 1 Jul 2003 10:52:37 +0200\r\n";
    return header;
}

// Every built-in operator on the Subject field, with the field present,
// blank and missing, comparing with and without regard to case.
TEST(FilterEngine, EveryOperatorOnPresentBlankAndMissingFields) {
    // The values index respect, ignore and headers below, so their order must stay the same in all
    // of them.
    enum State { kPresent, kBlank, kMissing };
    struct Case {
        Operator op;
        // hits for present/blank/missing, first respecting case, then ignoring it
        bool respect[3];
        bool ignore[3];
    };
    // The subject is "Hello", the content "hello": only a caseless
    // comparison finds it.
    const Case cases[] = {
        {kContains, {false, false, false}, {true, false, false}},
        {kContainsWord, {false, false, false}, {true, false, false}},
        {kDoesNotContain, {true, true, true}, {false, true, true}},
        {kEquals, {false, false, false}, {true, false, false}},
        {kStartWith, {false, false, false}, {true, false, false}},
        {kDoesNotStartWith, {true, true, true}, {false, true, true}},
        {kEndWith, {false, false, false}, {true, false, false}},
        {kDoesNotEndWith, {true, true, true}, {false, true, true}},
        {kIsBlank, {false, true, true}, {false, true, true}},
        {kIsMissing, {false, false, true}, {false, false, true}},
        // Case match makes even this operator caseless.
        {kIsUppercase, {false, false, false}, {true, false, false}},
    };
    // One header for each State, in the order of the enum.
    const std::string headers[3] = {Header("Subject: Hello"), Header("Subject:   "), Header("")};
    for (const Case& c : cases) {
        for (bool case_match : {false, true}) {
            // A fresh engine for each combination holds a single rule, so a hit can only come from
            // the operator under test.
            TFilterDM dm(InMemory());
            int category = AddCategory(dm, "spam");
            // This relies on the numbering of the operators: those below kIsBlank compare with a
            // content, the others look at the field alone and get an empty one.
            bool content = c.op < kIsBlank;
            int rule = AddRule(dm, category, "3", c.op, content ? "hello" : "", case_match);
            for (int state : {kPresent, kBlank, kMissing}) {
                SCOPED_TRACE("operator " + std::to_string(c.op) + (case_match ? " caseless" : " with case") +
                             " state " + std::to_string(state));
                // A set case_match means that case is ignored, not that it must match. With
                // kContains on the present field, "hello" finds "Hello" only when the flag is
                // true.
                bool expected = case_match ? c.ignore[state] : c.respect[state];
                FilterVerdict verdict = dm.Engine().CheckHeader(headers[state]);
                EXPECT_EQ(verdict.hit, expected);
                // Without a hit the ids are -1, not 0. On a hit the action is 1, the one a
                // category gets here when AddCategory is given none.
                EXPECT_EQ(verdict.exprId, expected ? rule : -1);
                EXPECT_EQ(verdict.actionId, expected ? 1 : -1);
            }
        }
    }
}

TEST(FilterEngine, IsUppercaseKnowsCyrillicCapitalsAndYo) {
    TFilterDM dm(InMemory());
    // The case flag is left at its default. With case ignored the operator would accept small
    // letters too, and the last check below would fail.
    AddRule(dm, AddCategory(dm, "shouting"), "3", kIsUppercase, "");
    EXPECT_FALSE(dm.Engine().CheckHeader(Header("Subject: ВНИМАНИЕ 100% СКИДКИ")).hit);  // "%" is no capital
    // Digits and blanks do not spoil an uppercase text, while a single small letter at the end
    // does, as the last check shows.
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("Subject: ВНИМАНИЕ СКИДКИ 50")).hit);
    // Ё lies outside the contiguous range А to Я in Unicode, so a pattern with that range alone
    // would miss this subject.
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("Subject: ЁЛКИ И ЕЖИ")).hit);
    EXPECT_FALSE(dm.Engine().CheckHeader(Header("Subject: ВНИМАНИе")).hit);
}

TEST(FilterEngine, CaselessMatchingKnowsCyrillic) {
    TFilterDM dm(InMemory());
    int category = AddCategory(dm, "spam");
    AddRule(dm, category, "3", kContains, "привет", true);
    // The word operator has to know Cyrillic letters as well, to see that the word ends before the
    // exclamation mark.
    AddRule(dm, category, "3", kContainsWord, "ёлка", true);
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("Subject: ПРИВЕТ, друг")).hit);
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("Subject: Новая ЁЛКА!")).hit);
    // Ignoring case does not make ё and е the same letter, so neither rule hits.
    EXPECT_FALSE(dm.Engine().CheckHeader(Header("Subject: Новая елка")).hit);

    // A second engine is needed because the caseless rule in the first would hit the capitals
    // anyway.
    TFilterDM strict(InMemory());
    AddRule(strict, AddCategory(strict, "spam"), "3", kContains, "привет", false);
    EXPECT_FALSE(strict.Engine().CheckHeader(Header("Subject: ПРИВЕТ, друг")).hit);
    EXPECT_TRUE(strict.Engine().CheckHeader(Header("Subject: привет, друг")).hit);
}

TEST(FilterEngine, FieldTextIncludesItsNameAndFoldedLines) {
    TFilterDM dm(InMemory());
    int category = AddCategory(dm, "spam");
    // Field 1 is the From line. Its value holds no "From", so the hit can only come from the
    // field's name being part of the text.
    AddRule(dm, category, "1", kContains, "From", false);
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("")).hit);  // every header with a From line

    TFilterDM folded(InMemory());
    AddRule(folded, AddCategory(folded, "spam"), "3", kContains, "cheap pills", true);
    // The continuation line joins the subject; its CR LF is removed, the blank stays.
    EXPECT_TRUE(folded.Engine().CheckHeader(Header("Subject: buy\r\n cheap pills")).hit);
    // A line that does not begin with white space starts a new field, so its text must not count
    // as part of the subject.
    EXPECT_FALSE(folded.Engine().CheckHeader(Header("Subject: buy\r\nX-Other: cheap pills")).hit);
}

// The content must be escaped before it goes into the operator's pattern. Unescaped, "v.i.a" would
// match "vxixa", and "(50%)+[x]" would look for "50%x" and miss its own literal text.
TEST(FilterEngine, ContentIsLiteral) {
    TFilterDM dm(InMemory());
    int category = AddCategory(dm, "spam");
    AddRule(dm, category, "3", kContains, "v.i.a", false);
    AddRule(dm, category, "3", kContains, "(50%)+[x]", false);
    EXPECT_FALSE(dm.Engine().CheckHeader(Header("Subject: vxixa")).hit);
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("Subject: v.i.a")).hit);
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("Subject: only (50%)+[x] today")).hit);
}

// Needs a real folder, since the counts are checked in the stored tables. The header satisfies all
// three rules, so the order alone decides: the first rule wins, and the later ones must keep a
// count of 0.
TEST(FilterEngine, FirstMatchWinsAndOnlyItsHitsCount) {
    TempFolder folder;
    FilterDataOptions options;
    options.folder = folder.path();
    TFilterDM dm(options);
    // The two categories get different actions, so the action in the verdict also shows which
    // category won.
    int first_category = AddCategory(dm, "first", 3);
    int second_category = AddCategory(dm, "second", 1);
    int first = AddRule(dm, first_category, "3", kContains, "offer", true);
    // This rule would hit too, through Alice in the From line of Header.
    int second = AddRule(dm, first_category, "1", kContains, "alice", true);
    int other = AddRule(dm, second_category, "3", kContains, "offer", true);

    FilterVerdict verdict = dm.Engine().CheckHeader(Header("Subject: Special OFFER"));
    EXPECT_TRUE(verdict.hit);
    EXPECT_EQ(verdict.actionId, 3);
    EXPECT_EQ(verdict.categoryId, first_category);
    EXPECT_EQ(verdict.exprId, first);
    // The reason is put together from the field's name, the operator's wording and the content as
    // stored in the rule, hence "offer" and not the "OFFER" of the message.
    EXPECT_EQ(verdict.reason, "\"Subject\" contains \"offer\"");

    // The counts are in the files at once.
    auto hits = [&](std::string_view file, int id) {
        // The file is loaded anew on each call, so the count comes from what was stored and not
        // from the tables dm holds in memory.
        auto table = dataset::Table::FromFile(folder / file);
        EXPECT_TRUE(table);
        auto row = table->Find("id", id);
        // A row that is not in the file gives -1, which keeps it apart from a rule with a count of
        // 0.
        return row ? table->Field(*row, "Hits").AsInteger() : -1;
    };
    EXPECT_EQ(hits("filters.dat", first_category), 1);
    EXPECT_EQ(hits("filters.dat", second_category), 0);
    EXPECT_EQ(hits("expr.dat", first), 1);
    EXPECT_EQ(hits("expr.dat", second), 0);
    EXPECT_EQ(hits("expr.dat", other), 0);

    // The second hit must reach the file as well, so the count cannot be stored just once.
    dm.Engine().CheckHeader(Header("Subject: offer"));
    EXPECT_EQ(hits("expr.dat", first), 2);
}

TEST(FilterEngine, EveryMessageGetsItsOwnVerdict) {
    TFilterDM dm(InMemory());
    AddRule(dm, AddCategory(dm, "spam"), "3", kContains, "offer", true);
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("Subject: offer")).hit);
    // Nothing of the hit before may remain in this verdict: not the ids, and not the reason.
    FilterVerdict next = dm.Engine().CheckHeader(Header("Subject: minutes of the meeting"));
    EXPECT_FALSE(next.hit);
    EXPECT_EQ(next.actionId, -1);
    EXPECT_EQ(next.categoryId, -1);
    EXPECT_EQ(next.exprId, -1);
    EXPECT_EQ(next.reason, "");
    FilterVerdict attachments = dm.Engine().CheckAttachments(Header("Subject: offer") + "\r\nbody\r\n");
    EXPECT_FALSE(attachments.hit);
    // Without a hit CheckAttachments leaves the action at 0, while CheckHeader gives -1. Only the
    // hit flag reads the same for both.
    EXPECT_EQ(attachments.actionId, 0);
    EXPECT_EQ(attachments.reason, "");
}

TEST(FilterEngine, RulesFollowTheTables) {
    TFilterDM dm(InMemory());
    int category = AddCategory(dm, "spam");
    // Judging once before there is a rule makes the engine work with an empty set, so a set kept
    // from this call would miss the rule added next.
    EXPECT_FALSE(dm.Engine().CheckHeader(Header("Subject: offer")).hit);
    int rule = AddRule(dm, category, "3", kContains, "offer", true);
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("Subject: offer")).hit);
    // The edit changes a row in place and leaves the number of rows as it was, so noticing new
    // rows alone would not be enough.
    ASSERT_TRUE(dm.cdsExpr.SetField(*dm.cdsExpr.Find("id", rule), "Content", "sale"));
    EXPECT_FALSE(dm.Engine().CheckHeader(Header("Subject: offer")).hit);
    EXPECT_TRUE(dm.Engine().CheckHeader(Header("Subject: sale")).hit);
}

TEST(FilterEngine, RulesThatCannotDecideAreLeftOut) {
    TFilterDM dm(InMemory());
    // No action, an unknown operator, an unknown field: none of them hits,
    // not even through a negated operator.
    int no_action = AddCategory(dm, "no action");
    // The category loses its action after it was made, so its rule has nothing to decide although
    // its content fits the subject.
    ASSERT_TRUE(dm.cdsFilterCategory.SetField(*dm.cdsFilterCategory.Find("id", no_action), "idAction", nullptr));
    AddRule(dm, no_action, "3", kContains, "offer", true);
    int category = AddCategory(dm, "spam");
    AddRule(dm, category, "3", 99, "offer", true);
    // With no field listed there is no text to judge. The negated operator must not take that as
    // "does not contain".
    AddRule(dm, category, "", kDoesNotContain, "offer", true);
    // The unknown field gives an empty text, in which "offer" cannot be found, so the plain
    // operator stays silent.
    int unknown_field = AddRule(dm, category, "42", kContains, "offer", true);
    EXPECT_FALSE(dm.Engine().CheckHeader(Header("Subject: offer")).hit);
    // An unknown field has an empty text: a negated operator hits it, with an empty name.
    int negated = AddRule(dm, category, "abc", kDoesNotContain, "offer", true);
    // The rules from before are still in the tables, so the id also proves that they keep being
    // passed over.
    FilterVerdict verdict = dm.Engine().CheckHeader(Header("Subject: offer"));
    EXPECT_EQ(verdict.exprId, negated);
    EXPECT_EQ(verdict.reason, "\"\" does not contain \"offer\"");
    (void)unknown_field;
}

TEST(FilterEngine, OperatorThatDoesNotCompileNeverHits) {
    TFilterDM dm(InMemory());
    dataset::Record op = dm.cdsRules.NewRecord();
    op.Set("Name", "Broken");
    // The parenthesis is never closed, so the expression cannot compile. The rule must then stay
    // silent without upsetting the check.
    op.Set("RegularExpr", "($&");
    op.Set("Result", false);
    op.Set("FieldEnable", true);
    op.Set("Modifier", "mg-i-r-s");
    auto posted = dm.cdsRules.Append(op);
    ASSERT_TRUE(posted);
    // The table assigns the id when the row is appended, so it is read back from there before a
    // rule can refer to the operator.
    int broken = static_cast<int>(dm.cdsRules.Field(posted.row, "id").AsInteger());
    AddRule(dm, AddCategory(dm, "spam"), "3", broken, "x");
    EXPECT_FALSE(dm.Engine().CheckHeader(Header("Subject: offer")).hit);
}

// --- Attachments -------------------------------------------------------------

std::string Message(std::string_view disposition) {
    // The disposition becomes the last header line of the second part and is passed without its
    // final CR LF. It thus lies behind the message's first blank line, in the body, where
    // CheckAttachments looks for names.
    return "From: a@example.com\r\n"
           "Subject: files\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
           "\r\n"
           "--b\r\n"
           "Content-Type: text/plain\r\n"
           "\r\n"
           "see attached\r\n"
           "--b\r\n"
           "Content-Type: application/octet-stream\r\n" +
           std::string(disposition) +
           "\r\n"
           "\r\n"
           "AAAA\r\n"
           "--b--\r\n";
}

// Only * and ? are special in these patterns, and a pattern must cover the whole name: "*.exe"
// hits "setup.exe" but not "setup.exe.txt". Semicolons and line breaks separate the entries, empty
// ones are dropped, and a leading blank stays part of its entry.
TEST(FilterEngine, AttachmentRulesAreLiteralWildcards) {
    struct Case {
        const char* patterns;
        const char* name;
        bool hit;
    };
    const Case cases[] = {
        {"*.exe", "setup.exe", true},
        {"*.exe", "SETUP.EXE", true},
        {"*.exe", "setup.exe.txt", false},
        {"*.exe;*.scr", "x.scr", true},
        {"*.exe; *.scr", "x.scr", false},  // the second entry begins with a blank
        {"file[1].exe", "file[1].exe", true},
        {"file[1].exe", "file1.exe", false},
        {"a+b.txt", "a+b.txt", true},
        {"a+b.txt", "aab.txt", false},
        {"report(1).pdf", "report(1).pdf", true},
        {"report(1", "report(1", true},
        {"^$.{2}|\\", "^$.{2}|\\", true},
        {"doc?.zip", "doc7.zip", true},
        {"doc?.zip", "doc.zip", false},
        {"\r\n;*.pif\r\n", "a.pif", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.patterns) + " / " + c.name);
        TFilterDM dm(InMemory());
        int category = AddCategory(dm, "attachments", 4);
        // Field 6 is the attachment file name. No case flag is passed, yet "*.exe" must hit
        // "SETUP.EXE".
        int rule = AddRule(dm, category, "6", kContains, c.patterns);
        // One name ends in a backslash, right before the closing quote. The quote must still end
        // the name; read as an escaped quote, it would leave the name unterminated and without a
        // hit.
        FilterVerdict verdict = dm.Engine().CheckAttachments(
            Message(std::string("Content-Disposition: attachment; filename=\"") + c.name + "\""));
        EXPECT_EQ(verdict.hit, c.hit);
        if (c.hit) {
            EXPECT_EQ(verdict.actionId, 4);
            EXPECT_EQ(verdict.exprId, rule);
            // The reason quotes the whole list as the rule holds it, not the entry that matched.
            EXPECT_EQ(verdict.reason, "\"Attachment filename\" contains \"" + std::string(c.patterns) + "\"");
            EXPECT_EQ(dm.cdsExpr.Field(*dm.cdsExpr.Find("id", rule), "Hits").AsInteger(), 1);
        } else {
            EXPECT_EQ(verdict.actionId, 0);
        }
    }
}

// Rules on field 6 are judged by CheckAttachments alone. CheckHeader must pass them over even when
// the header itself carries a file name that fits.
TEST(FilterEngine, AttachmentRulesAreNotHeaderRules) {
    TFilterDM dm(InMemory());
    EXPECT_FALSE(dm.Engine().HasAttachmentRules());
    AddRule(dm, AddCategory(dm, "attachments"), "6", kContains, "*.exe");
    EXPECT_TRUE(dm.Engine().HasAttachmentRules());
    EXPECT_FALSE(dm.Engine().CheckHeader("Subject: x.exe\r\nContent-Disposition: attachment; filename=\"x.exe\"\r\n").hit);
}

TEST(FilterEngine, AttachmentNamesEndAtTheirClosingQuote) {
    struct Case {
        const char* body;
        // The names in the order they appear in the body, already decoded.
        std::vector<std::string> names;
    };
    // A quoted name ends at its own closing quote, an unquoted one at the semicolon, and one
    // without a closing quote gives nothing. Encoded words are decoded and joined across the fold,
    // so "long_" and "name.exe" give "long name.exe". Percent escapes are resolved, where %65 is
    // "e", and numbered pieces are put together: "vir", "us.e" and "xe" give "virus.exe".
    const Case cases[] = {
        {"Content-Disposition: attachment; filename=\"a.exe\"; size=\"1\"", {"a.exe"}},
        {"Content-Disposition: attachment; FileName=\"a.exe\"\r\nx\r\nfilename=\"b c.doc\"", {"a.exe", "b c.doc"}},
        {"Content-Disposition: attachment; filename=virus.exe; size=1", {"virus.exe"}},
        {"Content-Disposition: attachment;\r\n\tfilename=\"=?utf-8?B?0YTQsNC50LsuZXhl?=\"", {"файл.exe"}},
        {"Content-Disposition: attachment; filename=\"=?utf-8?Q?long_?=\r\n =?utf-8?Q?name.exe?=\"", {"long name.exe"}},
        {"Content-Disposition: attachment; filename*=utf-8''%D1%84.%65xe", {"ф.exe"}},
        {"Content-Disposition: attachment;\r\n filename*0=\"vir\";\r\n filename*1=\"us.e\"; filename*2=\"xe\"",
         {"virus.exe"}},
        {"Content-Disposition: attachment; filename=\"unterminated.exe", {}},
        {"no parameters here", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(TFilter::AttachmentNames(c.body), c.names);
    }

    TFilterDM dm(InMemory());
    AddRule(dm, AddCategory(dm, "attachments"), "6", kContains, "*.exe");
    // Reading on to the last quote would give a name that ends in size="1, which "*.exe" does not
    // fit.
    EXPECT_TRUE(dm.Engine().CheckAttachments(Message("Content-Disposition: attachment; filename=\"a.exe\"; size=\"1\"")).hit);
    // A name in the message's own header is no attachment of it.
    EXPECT_FALSE(dm.Engine().CheckAttachments("X-Note: filename=\"a.exe\"\r\n\r\nbody\r\n").hit);
    // The overload for lines takes them without line ends. The empty string is the blank line that
    // ends the header, so the name after it counts, even without a Content-Disposition before it.
    std::vector<std::string> lines = {"Subject: x", "", "filename=\"b.exe\""};
    EXPECT_TRUE(dm.Engine().CheckAttachments(lines).hit);
}

TEST(FilterEngine, WildcardsToRegex) {
    // The anchors make the pattern cover the whole name. The star becomes "(.)*" and the dot is
    // escaped.
    EXPECT_EQ(TFilter::WildcardsToRegex("*.exe"), std::vector<std::string>{"^(.)*\\.exe$"});
    // The question mark becomes a dot, standing for exactly one character. The entry made of
    // blanks is dropped, and the line break separates entries just as the semicolon does.
    EXPECT_EQ(TFilter::WildcardsToRegex("a?;  ;\r\nb+[c]"),
              (std::vector<std::string>{"^a.$", "^b\\+\\[c\\]$"}));
    // An empty list gives no pattern at all, rather than "^$", which would match an empty name.
    EXPECT_TRUE(TFilter::WildcardsToRegex("").empty());
}

// --- Rule file -----------------------------------------------------------------

struct RuleRow {
    // The name stands here instead of the id, so rules from two databases can be compared even if
    // they number their categories differently.
    std::string category;
    std::string fields;
    std::int64_t op;
    bool case_match;
    std::string content;
    friend bool operator==(const RuleRow&, const RuleRow&) = default;
};

// Reads the rules in table order and resolves each category id to its name. A rule whose category
// cannot be found shows up as "?" and so fails a comparison instead of being dropped.
std::vector<RuleRow> Rules(TFilterDM& dm) {
    std::vector<RuleRow> rows;
    for (dataset::RowId row : dm.cdsExpr.AllRows()) {
        auto category = dm.cdsFilterCategory.Find("id", dm.cdsExpr.Field(row, "idFilter"));
        rows.push_back({category ? dm.cdsFilterCategory.Field(*category, "NameCategory").AsText() : "?",
                        dm.cdsExpr.Field(row, "Fields").AsText(), dm.cdsExpr.Field(row, "idRule").AsInteger(),
                        dm.cdsExpr.Field(row, "CaseMatch").AsBoolean(), dm.cdsExpr.Field(row, "Content").AsText()});
    }
    return rows;
}

TEST(FilterEngine, ExportThenImportRestoresTheRules) {
    TempFolder folder;
    const auto file = folder / "filters.txt";
    TFilterDM source(InMemory());
    int spam = AddCategory(source, "Spam", 3);
    // A category without rules leaves no line in the file, so the import cannot bring it back. The
    // target therefore ends with two categories, not three.
    int empty = AddCategory(source, "Empty");
    int russian = AddCategory(source, "Реклама");
    AddRule(source, spam, "1,3", kContains, "Cheap, pills", true);
    AddRule(source, spam, "5", kIsMissing, "");
    AddRule(source, russian, "3", kEquals, "Скидки 50%", false);
    // Added after the rule of the other category, so the export has to move it up to the rest of
    // "Spam".
    AddRule(source, spam, "6", kContains, "*.exe;*.scr", false);
    (void)empty;

    RuleFileResult exported = source.Engine().ExportFilters(file);
    ASSERT_TRUE(exported.ok) << exported.error;
    EXPECT_EQ(exported.rules, 4);
    // After the title line comes one line for each rule: category, fields, operator id, case flag
    // (-1 or 0) and content, separated by the character 0x07. The literals are split after some of
    // the separators because a hex escape takes in all hex digits that follow, so "\x07" and "1"
    // written together would be one escape.
    EXPECT_EQ(*sys::ReadFileBytes(file),
              "Nettlegard filters\r\n"
              "Spam\x07" "1,3\x07" "1\x07-1\x07" "Cheap, pills\r\n"
              "Spam\x07" "5\x07" "10\x07" "0\x07\r\n"
              "Spam\x07" "6\x07" "1\x07" "0\x07*.exe;*.scr\r\n"
              "Реклама\x07" "3\x07" "4\x07" "0\x07Скидки 50%\r\n");

    TFilterDM target(InMemory());
    // A category of the same name with another action shows whether the import reuses it or
    // overwrites it.
    int existing = AddCategory(target, "Spam", 2);
    RuleFileResult imported = target.Engine().ImportFilters(file);
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_EQ(imported.rules, 4);
    std::vector<RuleRow> expected = Rules(source);
    // The export groups the rules by category, so the source rows are brought into that order
    // first. The sort must be stable to keep the three "Spam" rules in their own order.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const RuleRow& a, const RuleRow& b) { return a.category == "Spam" && b.category != "Spam"; });
    EXPECT_EQ(Rules(target), expected);
    // The existing category got the rules and kept its action; the new one is "kill".
    EXPECT_EQ(target.cdsFilterCategory.TotalCount(), 2u);
    EXPECT_EQ(target.cdsFilterCategory.Field(*target.cdsFilterCategory.Find("id", existing), "idAction").AsInteger(), 2);
    auto made = target.cdsFilterCategory.Find("NameCategory", "Реклама");
    ASSERT_TRUE(made);
    EXPECT_EQ(target.cdsFilterCategory.Field(*made, "idAction").AsInteger(), 1);
    // The Cc line keeps the "Spam" rule for a missing field 5 from hitting first, so the imported
    // equality rule gets its turn.
    FilterVerdict verdict = target.Engine().CheckHeader(Header("Cc: carol@example.org\r\nSubject: Скидки 50%"));
    EXPECT_EQ(verdict.categoryId, target.cdsFilterCategory.Field(*made, "id").AsInteger());

    // Importing again doubles the rules.
    ASSERT_TRUE(target.Engine().ImportFilters(file).ok);
    EXPECT_EQ(target.cdsExpr.TotalCount(), 8u);
}

TEST(FilterEngine, ImportStopsAtABadLineAndKeepsWhatCameBefore) {
    TempFolder folder;
    struct Case {
        std::string text;
        // The number of rows in the table afterwards, which counts what was kept even when the
        // import failed.
        std::size_t rules;
        bool ok;
    };
    // In the first case line one is stored, "two" is no operator id, and the good third line is
    // not reached, which leaves one rule. An unknown flag or a line of three fields stops the
    // import too. The fourth case passes: a bare LF, an empty line, a missing content and the flag
    // 5 are accepted. A wrong title line fails at once, while a byte order mark before it is
    // skipped.
    const Case cases[] = {
        {"Nettlegard filters\r\nA\x07" "3\x07" "1\x07True\x07x\r\nA\x07" "3\x07two\x07" "0\x07y\r\nA\x07" "3\x07" "1\x07" "0\x07z\r\n",
         1, false},
        {"Nettlegard filters\r\nA\x07" "3\x07" "1\x07maybe\x07x\r\n", 0, false},
        {"Nettlegard filters\r\nA\x07" "3\x07" "1\r\n", 0, false},
        {"Nettlegard filters\nA\x07" "3\x07" "1\x07" "5\r\n\r\nB\x07" "1\x07" "2\x07" "false\x07" "a\x07" "b\r\n", 2, true},
        {"Other filters\r\nA\x07" "3\x07" "1\x07" "0\x07x\r\n", 0, false},
        {"\xEF\xBB\xBFNettlegard filters\r\n", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        ASSERT_TRUE(sys::AtomicWriteFile(folder / "in.txt", c.text, std::nullopt, &error)) << error;
        TFilterDM dm(InMemory());
        RuleFileResult result = dm.Engine().ImportFilters(folder / "in.txt");
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.error.empty(), c.ok) << result.error;
        EXPECT_EQ(dm.cdsExpr.TotalCount(), c.rules);
    }
    TFilterDM dm(InMemory());
    // Picks its case by position, so a new case may only be added behind the fourth.
    ASSERT_TRUE(sys::AtomicWriteFile(folder / "in.txt", cases[3].text));
    ASSERT_TRUE(dm.Engine().ImportFilters(folder / "in.txt").ok);
    // The flag 5 counts as true, and a further separator belongs to the content instead of
    // starting a sixth field.
    std::vector<RuleRow> expected = {{"A", "3", 1, true, ""}, {"B", "1", 2, false, "a\x07" "b"}};
    EXPECT_EQ(Rules(dm), expected);
    EXPECT_FALSE(dm.Engine().ImportFilters(folder / "missing.txt").ok);
}

// --- Helpers -------------------------------------------------------------------

TEST(FilterEngine, CaseModifiers) {
    struct Case {
        bool on;
        const char* in;
        const char* out;
    };
    // An "i" right behind a dash counts as off. Switching on removes that dash, so "mg-ir-s"
    // becomes "mgir-s", and adds the letter where there is none, so "" becomes "i". Switching off
    // takes out only an "i" that is on and leaves "mg-ir-s" alone.
    const Case cases[] = {
        {true, "mg-i-r-s", "mgi-r-s"}, {false, "mgi-r-s", "mg-r-s"}, {false, "mg-ir-s", "mg-ir-s"},
        {true, "mg-ir-s", "mgir-s"},   {true, "mgi-r-s", "mgi-r-s"}, {true, "", "i"},
    };
    for (const Case& c : cases) EXPECT_EQ(TFilter::ForceCaseInsensitive(c.on, c.in), c.out) << c.in;
    EXPECT_TRUE(TFilter::IsCaseInsensitive("mgi-r-s"));
    EXPECT_FALSE(TFilter::IsCaseInsensitive("mg-ir-s"));
    EXPECT_FALSE(TFilter::IsCaseInsensitive("mg-r-s"));
}

TEST(FilterEngine, FieldHelpers) {
    TFilterDM dm(InMemory());
    TFilter& engine = dm.Engine();
    // The arguments are the table, the column to search, the value to find and the column to
    // return. In "Fields" column 1 is the id, 2 the name and 3 the expression, whose repeated
    // group takes in folded lines.
    EXPECT_EQ(engine.FieldRow("Fields", 1, "7", 3), "^Comment:(.*)(\\r\\n\\s+(.*))*");
    EXPECT_EQ(engine.FieldRow("Fields", 2, "X-Sieve", 1), "14");
    // An id that is not in the table gives an empty string. So does the next call, on "Rules",
    // although an operator with the id 1 exists.
    EXPECT_EQ(engine.FieldRow("Fields", 1, "15", 2), "");
    EXPECT_EQ(engine.FieldRow("Rules", 1, "1", 2), "");
    // The line break inside a folded field is kept here and only the final one is left off,
    // whereas the rules judge the text with the inner break removed.
    EXPECT_EQ(engine.FieldText("From: a\r\n b\r\nTo: c\r\n", 1), "From: a\r\n b");
    EXPECT_EQ(engine.FieldText("From: a\r\n", 99), "");
    EXPECT_EQ(engine.ListNames("Action"),
              (std::vector<std::string>{"kill", "accept", "kill after error message",
                                        "kill and send header of the message"}));
    EXPECT_EQ(engine.ListNames("Rule").size(), 11u);
    // The list counts from 0 and the ids from 1, so field 6 is found at index 5.
    EXPECT_EQ(engine.ListNames("Field").at(5), "Attachment filename");
    // The kind of list is matched with regard to case, and an unknown kind gives an empty list.
    EXPECT_TRUE(engine.ListNames("action").empty());

    EXPECT_EQ(TFilter::FirstEmail("From: \"Bob\" <bob.smith@mail.example.org>, x@y.z"), "bob.smith@mail.example.org");
    // A domain without a dot does not make an address.
    EXPECT_EQ(TFilter::FirstEmail("no address@here"), "");
    // The 1 selects the first group, so only the text behind "Subject: " comes back. The second
    // match needs "^" to fit at the start of every line.
    EXPECT_EQ(TFilter::AllMatches(1, "Subject: a\r\nSubject: b\r\n", "mgi-r-s", "^Subject: (.*)"),
              (std::vector<std::string>{"a", "b"}));
    // The matches "1" and "22" are joined in order with nothing between them.
    EXPECT_EQ(TFilter::ConcatMatches("a1b22c", "\\d+", ""), "122");
}

} // namespace
} // namespace ntg
