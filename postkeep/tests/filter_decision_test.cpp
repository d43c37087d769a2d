// The collector's filter decision over the client's list and rule files: the
// decision's own rules, the files it reads, replaces, reads again and writes back.
#include "postkeep/filter_decision.h"

#include "ntg/engine/filter/filter_data.h"
#include "ntg/engine/records/data_module.h"
#include "platform/sys/files.h"
#include "postkeep/logger.h"
#include "postkeep/tests/client_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace postkeep {
namespace {

namespace fs = std::filesystem;
using dataset::Table;
using postkeep::testing::ClientFiles;
using postkeep::testing::ReadFile;
using postkeep::testing::TempDir;

// The built-in operator ids.
enum Operator {
    // The ids run on from 1 by position, so kIsUppercase is 11, the last of the 11 rows of a fresh
    // Rules.dat. An operator appended to that file gets 12. Inserting a name in the middle would
    // shift every later id away from its row.
    kContains = 1,
    // The word has to stand between blanks: in the subject "cheap pills" a rule for "cheap" hits,
    // while one for "pills", with nothing after it, does not.
    kContainsWord,
    // A negative operator also hits when the message lacks the field altogether: field 5 "does not
    // contain bob" rejects kOffer, which has no such line.
    kDoesNotContain,
    kEquals,
    kStartWith,
    kDoesNotStartWith,
    kEndWith,
    kDoesNotEndWith,
    // Behaves like kIsMissing in the cases below: both hit when the Subject line is absent, and
    // neither hits when the line is there but empty.
    kIsBlank,
    // Hits only for a field number the vocabulary knows. With 13 fields, a rule on field 13 hits a
    // message without that header, while one on field 14 never does.
    kIsMissing,
    kIsUppercase,
};
// ApplyRules returns the action of the deciding rule's category, and -1 when no rule hits, so
// action ids must not be negative.
constexpr int kKill = 1;
// IsMessageOk turns a message away for this action just as for kKill. The two differ only in what
// ApplyRules and ActionId report.
constexpr int kAccept = 2;

// Parses the file afresh from disk, so a check sees what was really written and not what a
// TFilterDM holds in memory. When parsing fails, a non-fatal expectation records the path and the
// error, and the pointer returned is null.
std::unique_ptr<Table> Load(const fs::path& file)
{
    std::string error;
    auto table = Table::FromFile(file, &error);
    EXPECT_TRUE(table) << file << ": " << error;
    return table;
}

// Returns a field of all rows as text, in row order. Numbers therefore compare as strings such as
// "10", and an empty table gives an empty vector.
std::vector<std::string> Column(const Table& table, std::string_view field)
{
    std::vector<std::string> values;
    for (dataset::RowId row : table.AllRows())
        values.push_back(table.Field(row, field).AsText());
    return values;
}

// Finds copies set aside as name + ".bad-" + a suffix that is matched by prefix only. Directory
// order is unspecified, so callers index the result only where one copy is expected. Their at(0)
// throws if there is none.
std::vector<fs::path> Backups(const fs::path& folder, std::string_view name)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(std::string(name) + ".bad-"))
            found.push_back(entry.path());
    return found;
}

// The error lines of the collector's log.
std::vector<std::string> LoggedErrors(const fs::path& folder)
{
    // A line counts only if it carries both tags with their padding to nine characters. Changing
    // the tag width in the logger would make this return nothing, and the size checks on it would
    // fail.
    std::vector<std::string> errors;
    std::istringstream log(ReadFile(folder / "Logs" / "log.txt"));
    for (std::string line; std::getline(log, line);)
        if (line.find("[Error]  ") != std::string::npos && line.find("[MPOP]   ") != std::string::npos)
            errors.push_back(line);
    return errors;
}

// --- The decision --------------------------------------------------------------

const std::string kFromAlice = "From: Alice <alice@example.org>\r\nTo: bob@example.net\r\nSubject: hello\r\n";
const std::string kFromAliceAndCarol =
    "From: Alice <alice@example.org>, Carol <carol@example.org>\r\nTo: bob@example.net\r\nSubject: minutes\r\n";
// The display name "Offers" and the domain "example.com" are separate targets, which lets the
// black-list cases show that the whole From line is searched and not just the address.
const std::string kOffer = "From: Offers <spam@example.com>\r\nTo: bob@example.net\r\nSubject: cheap pills\r\n";

// One row for expr.dat together with the category it belongs to. The judging test makes a new
// category for each rule, so the rules of a case can have different actions.
struct RuleSpec {
    // A hit in a category without an action ends the search and keeps the message: with such a
    // rule on "pills" first, a kKill rule on "cheap" after it no longer rejects kOffer.
    std::optional<int> action; // of the rule's own category; nullopt: a category without an action
    // Field numbers counted from 1 and separated by commas. The rule hits if one of them matches:
    // "2,3" with "pills" rejects kOffer through its Subject, field 3.
    std::string fields;
    int op;
    // Taken literally and not as a pattern: "che.p" does not hit "cheap", because the content is
    // quoted before it goes into the operator's expression.
    std::string content;
    // True makes the comparison ignore case, which is the reverse of what the name suggests:
    // "PILLS" hits "cheap pills" only when this is set.
    bool caseMatch = false;
    bool orphan = false; // in expr.dat without any category
};

// The table fills this by position, so the member order is the column order. A row that stopped
// before its last value would still compile, with kept as false.
struct DecisionCase {
    const char* what;
    std::vector<std::string> friends, blackList;
    std::vector<RuleSpec> rules;
    std::string header;
    // A negative size means unknown and passes the limit check: -1 against a limit of 4096 is
    // kept.
    std::int64_t size = 1000;
    // Zero switches the size check off. Otherwise the limit itself is still allowed: 4096 against
    // 4096 passes and 5000 does not.
    std::int64_t limit = 0;
    bool kept;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// DecisionCase. Without it a failing case would be printed as raw bytes instead of its
// description.
void PrintTo(const DecisionCase& c, std::ostream* out)
{
    *out << c.what;
}

class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, Judges)
{
    const DecisionCase& c = GetParam();
    TempDir folder;
    {
        // The inner block ends the client's use of the files before the filter's data module opens
        // them, so each case starts from finished files.
        ClientFiles client(folder.path());
        for (const std::string& name : c.friends)
            client.AddFriend(name);
        for (const std::string& name : c.blackList)
            client.AddBlackListed(name);
        for (const RuleSpec& rule : c.rules) {
            // An orphan rule points to category 99, and no category is created for it. In its case
            // the category table stays empty, and the rule must not hit even though "pills" is in
            // the subject.
            std::int64_t category = rule.orphan ? 99 : client.AddCategory("category", rule.action);
            client.AddRule(category, rule.fields, rule.op, rule.content, rule.caseMatch);
        }
    }
    TFilterDM data(folder.path());
    TFilter filter(data);
    // The cases pin the order of the checks: size first, so even a friend's message of 5000 bytes
    // fails a limit of 4096, then friends, then the black list, then the rules. A friend therefore
    // passes a black-list entry or rule that would reject the message.
    EXPECT_EQ(filter.IsMessageOk(c.header, c.size, c.limit), c.kept);
}

// Raw single-byte letters, while the rule content in the table is written in this source's own
// encoding, so a hit needs the header converted first. A hex escape swallows all hex digits that
// follow it, so no digit or letter from a to f may come directly after one.
const std::string kCp1251Capitals = "From: x@example.com\r\nSubject: \xcf\xd0\xc8\xc2\xc5\xd2\r\n"; // ПРИВЕТ

const std::string kEmptySubject = "From: a@example.com\r\nSubject:\r\n";
// Differs from kEmptySubject in having no Subject line at all. Together they separate a header
// that is absent from one that is present without a value.
const std::string kNoSubject = "From: a@example.com\r\nTo: b@example.com\r\n";
const std::string kFriend = "alice@example.org";

// clang-format off
INSTANTIATE_TEST_SUITE_P(EdgeCases, Decision, ::testing::Values(
    // what, friends, black list, rules, header, size, limit, kept
    DecisionCase{"above the limit even from a friend", {kFriend}, {}, {},                                          kFromAlice, 5000, 4096, false},
    DecisionCase{"at the limit",                       {kFriend}, {}, {},                                          kFromAlice, 4096, 4096, true},
    DecisionCase{"size unknown",                       {}, {}, {},                                                 kFromAlice, -1,   4096, true},
    DecisionCase{"limit 0: a friend passes a rule",    {kFriend}, {}, {{kKill, "1", kContains, "alice"}},          kFromAlice, 5000, 0, true},
    DecisionCase{"limit 0: judged by the rules",       {}, {}, {{kKill, "1", kContains, "alice"}},                 kFromAlice, 5000, 0, false},
    DecisionCase{"friend without regard to case",      {"ALICE@Example.ORG"}, {}, {{kKill, "1", kContains, "alice"}}, kFromAlice, 1000, 0, true},
    DecisionCase{"two addresses in From are no friend", {kFriend, "carol@example.org"}, {},
                 {{kKill, "1", kContains, "example.org"}},                                                         kFromAliceAndCarol, 1000, 0, false},
    DecisionCase{"the addresses joined are",           {"alice@example.orgcarol@example.org"}, {},
                 {{kKill, "1", kContains, "example.org"}},                                                         kFromAliceAndCarol, 1000, 0, true},
    DecisionCase{"a black-list entry in another case", {}, {"Example.COM"}, {},                                    kOffer, 1000, 0, true},
    DecisionCase{"a black-list entry",                 {}, {"example.com"}, {},                                    kOffer, 1000, 0, false},
    DecisionCase{"a black-list entry is trimmed",      {}, {"  example.com "}, {},                                 kOffer, 1000, 0, false},
    DecisionCase{"the black list reads the From line", {}, {"Offers"}, {},                                         kOffer, 1000, 0, false},
    DecisionCase{"a friend before the black list",     {"spam@example.com"}, {"example.com"}, {},                  kOffer, 1000, 0, true},
    DecisionCase{"accept rejects too",                 {}, {}, {{kAccept, "3", kContains, "pills"}},               kOffer, 1000, 0, false},
    DecisionCase{"no rule hits",                       {}, {}, {{kKill, "3", kContains, "meeting"}},               kOffer, 1000, 0, true},
    DecisionCase{"no categories, no rule",             {}, {}, {{kKill, "3", kContains, "pills", false, true}},    kOffer, 1000, 0, true},
    DecisionCase{"a category without an action keeps", {}, {}, {{std::nullopt, "3", kContains, "pills"},
                                                               {kKill, "3", kContains, "cheap"}},               kOffer, 1000, 0, true},
    DecisionCase{"Is blank on an empty Subject line",  {}, {}, {{kKill, "3", kIsBlank, ""}},                       kEmptySubject, 1000, 0, true},
    DecisionCase{"Is blank without a Subject line",    {}, {}, {{kKill, "3", kIsBlank, ""}},                       kNoSubject, 1000, 0, false},
    DecisionCase{"Is missing on an empty Subject line", {}, {}, {{kKill, "3", kIsMissing, ""}},                    kEmptySubject, 1000, 0, true},
    DecisionCase{"Is missing without a Subject line",  {}, {}, {{kKill, "3", kIsMissing, ""}},                     kNoSubject, 1000, 0, false},
    DecisionCase{"field 14 with 13 fields",            {}, {}, {{kKill, "14", kIsMissing, ""}},                    kOffer, 1000, 0, true},
    DecisionCase{"field 13 with 13 fields",            {}, {}, {{kKill, "13", kIsMissing, ""}},                    kOffer, 1000, 0, false},
    DecisionCase{"the second field of a rule",         {}, {}, {{kKill, "2,3", kContains, "pills"}},               kOffer, 1000, 0, false},
    DecisionCase{"Does not contain without the field", {}, {}, {{kKill, "5", kDoesNotContain, "bob"}},             kOffer, 1000, 0, false},
    DecisionCase{"Contains word at the end",           {}, {}, {{kKill, "3", kContainsWord, "pills"}},             kOffer, 1000, 0, true},
    DecisionCase{"Contains word between blanks",       {}, {}, {{kKill, "3", kContainsWord, "cheap"}},             kOffer, 1000, 0, false},
    DecisionCase{"case counts unless CaseMatch",       {}, {}, {{kKill, "3", kContains, "PILLS"}},                 kOffer, 1000, 0, true},
    DecisionCase{"CaseMatch ignores case",             {}, {}, {{kKill, "3", kContains, "PILLS", true}},           kOffer, 1000, 0, false},
    DecisionCase{"a quoted content",                   {}, {}, {{kKill, "3", kContains, "che.p"}},                 kOffer, 1000, 0, true},
    DecisionCase{"Equals",                             {}, {}, {{kKill, "3", kEquals, "cheap pills"}},             kOffer, 1000, 0, false},
    DecisionCase{"Windows-1251 capitals are uppercase", {}, {}, {{kKill, "3", kIsUppercase, ""}},                  kCp1251Capitals, 1000, 0, false},
    DecisionCase{"a Windows-1251 header, a Cyrillic content", {}, {}, {{kKill, "3", kContains, "привет", true}},   kCp1251Capitals, 1000, 0, false}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique within the
        // suite. "limit 0: a friend passes a rule" becomes "limit_0__a_friend_passes_a_rule", so
        // two descriptions that differ only in punctuation would clash.
        std::string name;
        // The cast to unsigned char in the loop matters because std::isalnum has undefined
        // behaviour for negative values, which a plain char can hold.
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });
// clang-format on

// The first rule that hits decides, and only its hits are counted.
TEST(DecisionHits, OnlyTheFirstHitCounts)
{
    TempDir folder;
    ClientFiles client(folder.path());
    const std::int64_t offers = client.AddCategory("offers", kKill);
    const std::int64_t first = client.AddRule(offers, "3", kContains, "pills");
    // kOffer matches this rule and the news rule as well as the first one, so the expected counts
    // fail if the search goes on after a hit.
    const std::int64_t second = client.AddRule(offers, "3", kContains, "cheap");
    const std::int64_t news = client.AddCategory("news", kAccept);
    client.AddRule(news, "1", kContains, "example.com");

    TFilterDM data(folder.path());
    TFilter filter(data);
    // ApplyRules does not load the rules by itself and reports no hit until they are cached.
    // IsMessageOk needs no such call, as the tests that go through it show.
    EXPECT_EQ(filter.ApplyRules(kOffer), -1) << "no cache before ReloadRules";
    filter.ReloadRules();
    EXPECT_EQ(filter.ApplyRules(kOffer), kKill);
    EXPECT_EQ(filter.ActionId(), kKill);
    // A message without a hit also resets ActionId, so the kKill of the message before does not
    // linger.
    EXPECT_EQ(filter.ApplyRules(kFromAlice), -1);
    EXPECT_EQ(filter.ActionId(), -1);
    EXPECT_EQ(filter.ApplyRules("From: news@example.com\r\n"), kAccept);

    // The counts are visible in the tables in memory at once. kOffer gave rule 1 its hit, the news
    // message gave rule 3 its own, and rule 2 stayed at 0 although it matched kOffer too.
    EXPECT_EQ(Column(data.cdsExpr, "Hits"), (std::vector<std::string>{"1", "0", "1"}));
    EXPECT_EQ(Column(data.cdsFilterCategory, "Hits"), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

// --- Files ---------------------------------------------------------------------

TEST(DecisionFiles, FirstStartWritesTheOlderVocabulary)
{
    TempDir folder;
    // Construction alone must write the vocabulary: the files are read back while this object is
    // still alive, so nothing here depends on its destructor.
    TFilterDM data(folder.path());
    EXPECT_EQ(data.cdsFields.TotalCount(), 13u);
    auto fields = Load(folder / "Fields.dat");
    ASSERT_TRUE(fields);
    // Index 5 is field number 6, since rules count fields from 1. This is the meaning of field 6
    // that changes when the 14-field vocabulary replaces this one.
    EXPECT_EQ(Column(*fields, "Name")[5], "Comments");
    EXPECT_EQ(Load(folder / "Rules.dat")->TotalCount(), 11u);
    EXPECT_EQ(Load(folder / "Action.dat")->TotalCount(), 4u);
    // The lists and rules are the client's to create.
    for (const char* name : {"friends.dat", "blacklist.dat", "filters.dat", "expr.dat"})
        EXPECT_FALSE(fs::exists(folder / name)) << name;
}

TEST(DecisionFiles, UnusableFilesAreMovedAsideNotDeleted)
{
    TempDir folder;
    {
        ClientFiles client(folder.path());
        client.AddFriend("alice@example.org");
    }
    // Kept byte for byte to show later that a good file is not rewritten when its neighbours are
    // replaced.
    const std::string goodFriends = ReadFile(folder / "friends.dat");
    // Not a data packet (read while being written, or damaged), and a packet of other columns.
    testing::WriteFile(folder / "blacklist.dat", "not a packet");
    // This saves a readable packet whose two columns do not fit filters.dat, which has four. It
    // shows that the layout is checked as well as the ability to parse.
    Table other("other", {dataset::FieldDef::AutoInc("id"), dataset::FieldDef::String("title", 10)});
    ASSERT_TRUE(other.SaveToFile(folder / "filters.dat"));
    const std::string otherBytes = ReadFile(folder / "filters.dat");

    // Declared before the data module, which is given a pointer to it, so that it is destroyed
    // after the module.
    TLogger logger(folder / "Logs");
    TFilterDM data(folder.path(), &logger);
    EXPECT_EQ(data.cdsFriends.TotalCount(), 1u);
    // Fatal on purpose, because the next lines read the two copies. friends.dat must not be among
    // them.
    ASSERT_EQ(data.Report().setAside.size(), 2u);
    EXPECT_EQ(ReadFile(Backups(folder.path(), "blacklist.dat").at(0)), "not a packet");
    EXPECT_EQ(ReadFile(Backups(folder.path(), "filters.dat").at(0)), otherBytes);
    // Replaced by empty files of the client's layout.
    EXPECT_EQ(Load(folder / "blacklist.dat")->TotalCount(), 0u);
    EXPECT_EQ(Column(*Load(folder / "filters.dat"), "id"), std::vector<std::string>{});
    EXPECT_EQ(Load(folder / "filters.dat")->fields().size(), 4u);
    EXPECT_EQ(ReadFile(folder / "friends.dat"), goodFriends);
    // One error line for each file set aside, and none for the good one.
    EXPECT_EQ(LoggedErrors(folder.path()).size(), 2u);

    // Asked again: a good file loads, a missing one does not.
    EXPECT_TRUE(data.CheckDataSetFile(data.cdsFriends));
    fs::remove(folder / "friends.dat");
    // A missing file gives false and also empties the table in memory, which held one friend until
    // now. Friends of a deleted file must not go on counting.
    EXPECT_FALSE(data.CheckDataSetFile(data.cdsFriends));
    EXPECT_EQ(data.cdsFriends.TotalCount(), 0u);
}

TEST(DecisionFiles, ChangedFilesAreReadAgain)
{
    TempDir folder;
    ClientFiles client(folder.path());
    const std::int64_t offers = client.AddCategory("offers", kKill);
    client.AddRule(offers, "3", kContains, "hello");

    TLogger logger(folder / "Logs");
    TFilterDM data(folder.path(), &logger);
    TFilter filter(data, &logger);
    // Rejected by the rule on "hello". The same filter object is used to the end without an
    // explicit reload, so later changes of verdict come from the files alone.
    EXPECT_FALSE(filter.IsMessageOk(kFromAlice, 100, 0));

    // The user makes Alice a friend in the client while the collector runs.
    client.AddFriend("alice@example.org");
    EXPECT_TRUE(filter.IsMessageOk(kFromAlice, 100, 0));
    // ... and adds a rule.
    EXPECT_TRUE(filter.IsMessageOk(kOffer, 100, 0));
    // kOffer was accepted just before, so its rejection now can only come from this new rule.
    client.AddRule(offers, "3", kContains, "pills");
    EXPECT_FALSE(filter.IsMessageOk(kOffer, 100, 0));
    client.AddBlackListed("Offers");
    EXPECT_TRUE(filter.IsBlacklisted(kOffer));

    // A file that cannot be read now leaves the rules in use, and says so once.
    const std::string rules = ReadFile(folder / "expr.dat");
    // Replaces the file with bytes that are no packet. At start such a file would be set aside;
    // while running it must stay where it is, and the rules already loaded stay in force.
    ASSERT_TRUE(sys::AtomicWriteFile(folder / "expr.dat", "half a file"));
    // These senders are on neither list, so only the "pills" rule held in memory can reject them.
    // Two messages are judged because the damaged file must still be logged only once.
    EXPECT_FALSE(filter.IsMessageOk("From: a@example.com\r\nSubject: pills\r\n", 100, 0));
    EXPECT_FALSE(filter.IsMessageOk("From: b@example.com\r\nSubject: pills\r\n", 100, 0));
    EXPECT_EQ(LoggedErrors(folder.path()).size(), 1u);
    // Restored before the objects go out of scope, since their end also writes hits back and needs
    // a readable file for that.
    ASSERT_TRUE(sys::AtomicWriteFile(folder / "expr.dat", rules));
    EXPECT_TRUE(Backups(folder.path(), "expr.dat").empty()) << "never set aside while running";
}

TEST(DecisionFiles, HitsAreAddedToTheClientsFilesAtWriteBack)
{
    TempDir folder;
    ClientFiles client(folder.path());
    const std::int64_t offers = client.AddCategory("offers", kKill);
    const std::int64_t pills = client.AddRule(offers, "3", kContains, "pills");
    // Starts the rule at 5, so that adding to the stored count can be told apart from overwriting
    // it.
    ASSERT_TRUE(client.rules().SetField(client.rules().AllRows()[0], "Hits", 5));

    {
        // The block matters: hits still pending are written when the data module is destroyed, and
        // the checks after the block rely on it.
        TFilterDM data(folder.path());
        TFilter filter(data);
        EXPECT_FALSE(filter.IsMessageOk(kOffer, 100, 0));
        EXPECT_FALSE(filter.IsMessageOk(kOffer, 100, 0));

        // Meanwhile the client renames the category, adds a rule and counts a hit of its own.
        ASSERT_TRUE(client.categories().SetField(client.categories().AllRows()[0], "NameCategory", "adverts"));
        client.AddRule(offers, "1", kContains, "lottery");
        // The stored count moves from 5 to 6 behind the module's back. The write-back has to add
        // to this newer value and not to the 5 it loaded.
        ASSERT_TRUE(client.rules().SetField(client.rules().AllRows()[0], "Hits", 6));
        EXPECT_FALSE(filter.IsMessageOk(kOffer, 100, 0));

        // A write-back during the run adds this run's hits once.
        EXPECT_TRUE(data.WriteBackHits());
        // The client's 6 plus this run's 3 hits gives 9. Adding to the loaded 5 would give 8 and
        // lose the client's own hit.
        EXPECT_EQ(Column(*Load(folder / "expr.dat"), "Hits"), (std::vector<std::string>{"9", "0"}));
        // One more hit after the write-back, left for the destructor. It must add just this one: 9
        // + 1 = 10. Adding all four again would give 13.
        EXPECT_FALSE(filter.IsMessageOk(kOffer, 100, 0));
    }
    auto categories = Load(folder / "filters.dat");
    // Only the hit counts go into the client's files. The new category name and the added rule
    // survive, though the module loaded the tables before either existed.
    EXPECT_EQ(Column(*categories, "NameCategory"), std::vector<std::string>{"adverts"});
    EXPECT_EQ(Column(*categories, "Hits"), std::vector<std::string>{"4"});
    auto rules = Load(folder / "expr.dat");
    EXPECT_EQ(Column(*rules, "Content"), (std::vector<std::string>{"pills", "lottery"}));
    EXPECT_EQ(Column(*rules, "Hits"), (std::vector<std::string>{"10", "0"}));
    EXPECT_EQ(pills, 1);
}

TEST(DecisionFiles, WithoutHitsNothingIsWritten)
{
    TempDir folder;
    {
        ClientFiles client(folder.path());
        client.AddRule(client.AddCategory("offers", kKill), "3", kContains, "pills");
    }
    // Stamped after the client's block has closed, so that any later difference would come from
    // the filter.
    const sys::FileStamp categories = sys::StampOf(folder / "filters.dat");
    const sys::FileStamp rules = sys::StampOf(folder / "expr.dat");
    {
        TFilterDM data(folder.path());
        TFilter filter(data);
        // The subject "hello" does not hit "pills", so nothing is pending when the module is
        // destroyed and both files must keep their stamps.
        EXPECT_TRUE(filter.IsMessageOk(kFromAlice, 100, 0));
    }
    EXPECT_EQ(sys::StampOf(folder / "filters.dat"), categories);
    EXPECT_EQ(sys::StampOf(folder / "expr.dat"), rules);
}

TEST(DecisionFiles, HitsOfARuleDeletedMeanwhileAreDropped)
{
    TempDir folder;
    ClientFiles client(folder.path());
    const std::int64_t offers = client.AddCategory("offers", kKill);
    client.AddRule(offers, "3", kContains, "pills");
    client.AddRule(offers, "3", kContains, "hello");
    {
        TFilterDM data(folder.path());
        TFilter filter(data);
        EXPECT_FALSE(filter.IsMessageOk(kOffer, 100, 0));
        EXPECT_FALSE(filter.IsMessageOk(kFromAlice, 100, 0));
        // Deleted after both rules were hit but before the module's destructor writes back, so one
        // pending count no longer has a row.
        ASSERT_TRUE(client.rules().Delete(client.rules().AllRows()[0]));
    }
    auto rules = Load(folder / "expr.dat");
    EXPECT_EQ(Column(*rules, "Content"), std::vector<std::string>{"hello"});
    EXPECT_EQ(Column(*rules, "Hits"), std::vector<std::string>{"1"});
    // The category keeps both hits, including the one from the deleted rule. Only the rule's own
    // count is dropped, and its row is not brought back.
    EXPECT_EQ(Column(*Load(folder / "filters.dat"), "Hits"), std::vector<std::string>{"2"});
}

// Edition 2.4 replaces the collector's 13 header fields by its 14 while the
// collector runs: the collector judges by them from then on and leaves them.
TEST(DecisionFiles, AVocabularyFileWrittenMeanwhileIsUsedAndKept)
{
    TempDir folder;
    ClientFiles client(folder.path());
    const std::int64_t offers = client.AddCategory("offers", kKill);
    // The two rules swap roles when the vocabulary changes: with 13 fields only the one on field 6
    // can hit, and with 14 only the one on field 14.
    client.AddRule(offers, "6", kIsMissing, "");
    client.AddRule(offers, "14", kIsMissing, "");

    TFilterDM data(folder.path());
    TFilter filter(data);
    // Field 6 is "Comments" here, missing in the message; there is no field 14.
    EXPECT_FALSE(filter.IsMessageOk(kOffer, 100, 0));
    EXPECT_EQ(filter.ActionId(), kKill);
    EXPECT_EQ(Column(data.cdsExpr, "Hits"), (std::vector<std::string>{"1", "0"}));

    {
        ntg::FilterDataOptions options;
        options.folder = folder.path();
        // Constructing the other data module on the same folder rewrites the vocabulary. The block
        // ends its life before the bytes are captured, so the snapshot is its final state.
        ntg::TFilterDM edition24(options);
        ASSERT_EQ(edition24.cdsFields.TotalCount(), 14u);
    }
    const std::string fields = ReadFile(folder / "Fields.dat");
    // Field 14 is "X-Sieve" now, and field 6 the attachment names, which no header shows.
    EXPECT_FALSE(filter.IsMessageOk(kOffer, 100, 0));
    // Rule 1 stays at 1 and rule 2 goes from 0 to 1, which shows that the new field meanings were
    // used for this message without a reload call.
    EXPECT_EQ(Column(data.cdsExpr, "Hits"), (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(data.cdsFields.TotalCount(), 14u);
    // Writes the hits while the newer vocabulary is in place. Fields.dat must come through
    // unchanged and not be turned back to 13 fields.
    EXPECT_TRUE(data.WriteBackHits());
    EXPECT_EQ(ReadFile(folder / "Fields.dat"), fields);
}

// A rule the regular-expression engine refuses, or whose field list is no
// list of numbers, must not stop the collection: logged once, it never hits.
TEST(DecisionFiles, BadRulesAreLoggedOnceAndNeverHit)
{
    TempDir folder;
    {
        // Created and destroyed only to have Rules.dat with its 11 operators written, which is
        // then edited below.
        TFilterDM first(folder.path());
    }
    // The client's operators with a damaged "Does not contain" and a pattern
    // that backtracks without end on a hostile Subject.
    auto operators = Load(folder / "Rules.dat");
    // Row 2 is operator 3, kDoesNotContain. The rule's content takes the place of "$&", so "hello"
    // turns this into "([hello", an unclosed expression and the text quoted in the log.
    ASSERT_TRUE(operators->SetField(operators->AllRows()[2], "RegularExpr", "([$&"));
    dataset::Record hostile = operators->NewRecord();
    hostile.Set("Name", "Hostile");
    // With the content "b" this becomes "(a+)+b". Against 40 times "a" and then "c" a backtracking
    // engine can split the run in exponentially many ways before it gives up, so the match has to
    // be cut short.
    hostile.Set("RegularExpr", "(a+)+$&");
    hostile.Set("Result", true);
    hostile.Set("FieldEnable", true);
    hostile.Set("Modifier", "mg-i-r-s");
    ASSERT_TRUE(operators->Append(std::move(hostile)));
    ASSERT_TRUE(operators->SaveToFile(folder / "Rules.dat"));
    {
        ClientFiles client(folder.path());
        const std::int64_t offers = client.AddCategory("offers", kKill);
        client.AddRule(offers, "3", kDoesNotContain, "hello");
        client.AddRule(offers, "1,x", kIsMissing, "");
        // 12 is the id of the operator appended above, the next after the 11 built-in ones.
        client.AddRule(offers, "3", 12, "b");
    }

    TLogger logger(folder / "Logs");
    TFilterDM data(folder.path(), &logger);
    TFilter filter(data, &logger);
    const std::string hostileSubject = "From: a@example.com\r\nSubject: " + std::string(40, 'a') + "c\r\n";
    // None of the three rules may hit any of these headers, so all are kept. Judging several
    // messages also shows that a bad rule is not logged again for each one.
    for (const std::string& header : {kOffer, hostileSubject, kFromAlice})
        EXPECT_TRUE(filter.IsMessageOk(header, 100, 0));
    // After SetDirty the same two rules are met again, and the error count below must not grow.
    filter.SetDirty();
    EXPECT_TRUE(filter.IsMessageOk(kOffer, 100, 0));

    const std::vector<std::string> errors = LoggedErrors(folder.path());
    // Two lines for three bad rules: the backtracking pattern is a valid expression, so it is not
    // refused and leaves no error line here.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Filter rule 1: the pattern \"([hello\" cannot be used"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Filter rule 2: the field list \"1,x\" is not a list of numbers"), std::string::npos)
        << errors[1];
}

} // namespace
} // namespace postkeep
