// Behaviour of the in-memory tables: posts and their hooks, ids, order,
// filter, master-detail, notifications, computed fields and saving.
#include "platform/dataset/table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace dataset {
namespace {

using testing::TempDir;

std::vector<FieldDef> PeopleFields() {
    return {FieldDef::AutoInc("id").ReadOnly(), FieldDef::String("name", 10).Required(),
            FieldDef::Word("port").Default(110), FieldDef::Boolean("flag"), FieldDef::Integer("group")};
}

RowId Add(Table& table, std::string name, std::optional<std::int64_t> group = std::nullopt) {
    Record row = table.NewRecord();
    row.Set("name", std::move(name));
    if (group) row.Set("group", *group);
    PostResult posted = table.Append(row);
    EXPECT_TRUE(posted) << posted.message;
    return posted.row;
}

std::vector<std::string> Names(const Table& table) {
    std::vector<std::string> names;
    for (RowId id : table.Rows()) names.push_back(table.Field(id, "name").AsText());
    return names;
}

TEST(Table, IdsComeFromTheCounterAndAreNeverReused) {
    Table table("people", PeopleFields());
    RowId a = Add(table, "a");
    RowId b = Add(table, "b");
    EXPECT_EQ(table.Field(a, "id"), Value(1));
    EXPECT_EQ(table.Field(b, "id"), Value(2));
    EXPECT_EQ(table.Field(a, "port"), Value(110));  // default
    ASSERT_TRUE(table.Delete(b));
    ASSERT_TRUE(table.Clear());
    EXPECT_EQ(table.Field(Add(table, "c"), "id"), Value(3));
    EXPECT_EQ(table.NextAutoInc(), 4);
}

TEST(Table, PostChecksTypesWidthsAndRequiredFields) {
    struct Case {
        const char* field;
        Value value;
        bool posted;
        Value stored;
    };
    const Case cases[] = {
        {"port", "25", true, 25},                 // decimal text into a number
        {"port", 65535, true, 65535},
        {"port", 65536, false, {}},               // out of range for a Word
        {"port", "abc", false, {}},
        {"group", std::int64_t{1} << 31, false, {}},
        {"flag", "True", true, true},
        {"name", "", false, {}},                  // required: an empty text is no value
        {"name", Value(), false, {}},
        {"name", "0123456789abc", true, "0123456789"},  // cut to the width
        {"name", "Привет, мир!", true, "Привет, ми"},   // width counts characters
        {"name", std::string("ab\0cd", 5), true, "ab"}, // a text ends at a zero byte
        {"name", 42, true, "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value.AsText());
        Table table("people", PeopleFields());
        Record row = table.NewRecord();
        row.Set("name", "x");
        row.Set(c.field, c.value);
        PostResult result = table.Append(row);
        EXPECT_EQ(bool(result), c.posted) << result.message;
        if (c.posted) {
            EXPECT_EQ(table.Field(result.row, c.field), c.stored);
        } else {
            EXPECT_FALSE(result.message.empty());
        }
    }
}

TEST(Table, ReadOnlyAndAutoIncFieldsCannotBeUpdated) {
    Table table("people", PeopleFields());
    RowId row = Add(table, "a");
    PostResult result = table.SetField(row, "id", 9);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.message, "Field 'id' cannot be modified");
    EXPECT_EQ(table.Field(row, "id"), Value(1));
}

TEST(Table, HooksRunAroundEveryPost) {
    Table table("people", PeopleFields());
    std::vector<std::string> seen;
    std::string next_post_error;
    PostErrorAction action = PostErrorAction::Report;
    Hooks hooks;
    hooks.new_record = [](Record& row) { row.Set("flag", true); };
    hooks.before_post = [&](const Record* before, Record& row) -> std::optional<std::string> {
        seen.push_back("before " + (before ? (*before)["name"].AsText() : "(new)") + " -> " + row["name"].AsText());
        if (row["name"] == Value("no")) return "refused";
        if (row["name"] == Value("quiet")) return "";
        if (row["name"] == Value("lower")) row.Set("name", "LOWER");
        return std::nullopt;
    };
    hooks.post_error = [&](const std::string& error, const Record&) {
        seen.push_back("error " + error);
        return action;
    };
    hooks.after_post = [&](RowId id) { seen.push_back("after " + table.Field(id, "name").AsText()); };
    table.SetHooks(hooks);

    EXPECT_EQ(table.NewRecord()["flag"], Value(true));
    RowId row = Add(table, "lower");
    EXPECT_EQ(table.Field(row, "name"), Value("LOWER"));

    PostResult refused = table.SetField(row, "name", "no");
    EXPECT_EQ(refused.outcome, PostResult::Outcome::Refused);
    EXPECT_EQ(refused.message, "refused");
    EXPECT_EQ(table.SetField(row, "name", "quiet").message, "");
    EXPECT_EQ(table.Field(row, "name"), Value("LOWER"));

    // A required field without value reaches the post-error hook, which
    // decides whether the caller shows the error, stays silent or drops the edit.
    PostResult reported = table.SetField(row, "name", "");
    EXPECT_EQ(reported.outcome, PostResult::Outcome::Refused);
    EXPECT_EQ(reported.message, "Field 'name' must have a value");
    action = PostErrorAction::Silent;
    EXPECT_EQ(table.SetField(row, "name", "").message, "");
    action = PostErrorAction::Discard;
    EXPECT_EQ(table.SetField(row, "name", "").outcome, PostResult::Outcome::Discarded);

    EXPECT_EQ(seen, (std::vector<std::string>{
                        "before (new) -> lower", "after LOWER", "before LOWER -> no", "before LOWER -> quiet",
                        "before LOWER -> ", "error Field 'name' must have a value", "before LOWER -> ",
                        "error Field 'name' must have a value", "before LOWER -> ",
                        "error Field 'name' must have a value"}));
}

TEST(Table, IndexesSortStablyInBothDirections) {
    Table table("people", PeopleFields());
    table.AddIndex("name_asc", "name");
    table.AddIndex("name_desc", "name", Order::Descending);
    table.AddIndex("group", "group");
    Add(table, "bob", 2);
    Add(table, "Anna", 1);
    Add(table, "борис", 2);
    Add(table, "anna", 1);
    Add(table, "Бэла", 1);
    Record nameless = table.NewRecord();
    nameless.Set("name", "zed");  // group stays null: nulls sort first
    table.Append(nameless);

    EXPECT_EQ(Names(table), (std::vector<std::string>{"bob", "Anna", "борис", "anna", "Бэла", "zed"}));
    ASSERT_TRUE(table.SetIndex("name_asc"));
    EXPECT_EQ(Names(table), (std::vector<std::string>{"Anna", "anna", "bob", "zed", "борис", "Бэла"}));
    ASSERT_TRUE(table.SetIndex("name_desc"));
    EXPECT_EQ(Names(table), (std::vector<std::string>{"Бэла", "борис", "zed", "bob", "anna", "Anna"}));
    ASSERT_TRUE(table.SetIndex("group"));
    EXPECT_EQ(Names(table), (std::vector<std::string>{"zed", "Anna", "anna", "Бэла", "bob", "борис"}));
    EXPECT_FALSE(table.SetIndex("nope"));
    EXPECT_EQ(table.CurrentIndex(), "group");
}

// The visible order is kept up to date across appends, updates and deletes
// instead of being rebuilt; it must equal the order rebuilt from scratch.
TEST(Table, OrderKeptAcrossChangesEqualsTheRebuiltOrder) {
    Table table("people", PeopleFields());
    table.AddIndex("name_desc", "name", Order::Descending);
    ASSERT_TRUE(table.SetIndex("name_desc"));
    table.SetFilter("group", 1);
    auto rebuilt = [&] {
        std::vector<std::string> kept = Names(table);
        table.SetIndex(table.CurrentIndex());  // drops the kept order
        EXPECT_EQ(Names(table), kept);
    };
    RowId b = Add(table, "b", 1);
    Add(table, "x", 2);  // hidden by the filter
    RowId a = Add(table, "A", 1);
    Add(table, "a", 1);  // case decides only between keys equal without it
    Add(table, "c", 1);
    Add(table, "c", 1);  // an equal key: after the older row
    rebuilt();
    EXPECT_EQ(Names(table), (std::vector<std::string>{"c", "c", "b", "a", "A"}));
    ASSERT_TRUE(table.SetField(b, "port", 25));  // no key: the order stays
    ASSERT_TRUE(table.SetField(a, "name", "d"));  // the key moves the row
    rebuilt();
    EXPECT_EQ(Names(table), (std::vector<std::string>{"d", "c", "c", "b", "a"}));
    ASSERT_TRUE(table.SetField(b, "group", 2));  // leaves the filter
    ASSERT_TRUE(table.Delete(a));
    Add(table, "b", 1);
    rebuilt();
    EXPECT_EQ(Names(table), (std::vector<std::string>{"c", "c", "b", "a"}));
    table.ClearFilter();
    ASSERT_TRUE(table.SetIndex(""));
    Add(table, "e", 3);
    rebuilt();
    EXPECT_EQ(Names(table), (std::vector<std::string>{"b", "x", "a", "c", "c", "b", "e"}));
}

TEST(Table, FilterShowsOnlyMatchingRows) {
    Table table("people", PeopleFields());
    Add(table, "a", 1);
    Add(table, "b", 2);
    Add(table, "c", 1);
    table.SetFilter("group", "1");  // as text, the way a filter expression gives it
    EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.TotalCount(), 3u);
    EXPECT_FALSE(table.Find("name", "b"));
    EXPECT_TRUE(table.Find("name", "C", Match::IgnoreCase));
    EXPECT_FALSE(table.Find("name", "C"));
    table.ClearFilter();
    EXPECT_TRUE(table.Find("name", "b"));
}

TEST(Table, FindIgnoringCaseCoversCyrillic) {
    Table table("people", PeopleFields());
    RowId row = Add(table, "БорисЁж");
    EXPECT_EQ(table.Find("name", "борисёж", Match::IgnoreCase), row);
    EXPECT_FALSE(table.Find("name", "борисеж", Match::IgnoreCase));
}

TEST(Table, DetailShowsTheRowsOfTheMastersCurrentRow) {
    Table masters("identities", {FieldDef::AutoInc("id"), FieldDef::String("name", 10)});
    Table details("accounts", PeopleFields());
    details.SetMasterLink(masters, "id", "group");
    EXPECT_TRUE(details.Rows().empty());
    EXPECT_TRUE(details.NewRecord()["group"].IsNull());

    Record m = masters.NewRecord();
    m.Set("name", "one");
    RowId one = masters.Append(m).row;
    m.Set("name", "two");
    RowId two = masters.Append(m).row;  // appending makes it current
    Add(details, "x");                  // the link is filled from the master
    ASSERT_TRUE(masters.SetCurrent(one));
    Add(details, "y");
    Add(details, "z");
    EXPECT_EQ(Names(details), (std::vector<std::string>{"y", "z"}));
    EXPECT_EQ(details.Field(*details.Current(), "name"), Value("z"));

    int resets = 0;
    details.Subscribe([&](const Change& change) { resets += change.kind == Change::Kind::Reset; });
    ASSERT_TRUE(masters.SetCurrent(two));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(Names(details), (std::vector<std::string>{"x"}));
    EXPECT_EQ(details.AllRows().size(), 3u);
    EXPECT_FALSE(details.Find("name", "y"));  // only the visible rows are searched

    ASSERT_TRUE(masters.Delete(two));  // the master moves on to "one"
    EXPECT_EQ(Names(details), (std::vector<std::string>{"y", "z"}));
    ASSERT_TRUE(masters.Clear());
    EXPECT_TRUE(details.Rows().empty());
}

TEST(Table, CurrentRowFollowsAppendsAndDeletes) {
    Table table("people", PeopleFields());
    EXPECT_FALSE(table.Current());
    RowId a = Add(table, "a");
    RowId b = Add(table, "b");
    RowId c = Add(table, "c");
    EXPECT_EQ(table.Current(), c);
    ASSERT_TRUE(table.SetCurrent(b));
    ASSERT_TRUE(table.Delete(b));
    EXPECT_EQ(table.Current(), c);  // the next row
    ASSERT_TRUE(table.Delete(c));
    EXPECT_EQ(table.Current(), a);  // the last row was deleted: the one before
    ASSERT_TRUE(table.Delete(a));
    EXPECT_FALSE(table.Current());
    EXPECT_FALSE(table.SetCurrent(a));
}

TEST(Table, RowsCanBeDeletedWhileGoingThroughThem) {
    Table table("people", PeopleFields());
    table.AddIndex("name_desc", "name", Order::Descending);
    table.SetIndex("name_desc");
    for (const char* name : {"a", "b", "c", "d"}) Add(table, name, 1);
    EXPECT_EQ(table.Field(table.RowAt(0), "name"), Value("d"));
    EXPECT_EQ(table.PositionOf(table.RowAt(2)), 2u);
    for (RowId id : table.Rows()) {
        if (table.Field(id, "name") != Value("b")) {
            ASSERT_TRUE(table.Delete(id));
        }
    }
    EXPECT_EQ(Names(table), std::vector<std::string>{"b"});
    EXPECT_FALSE(table.PositionOf(RowId{1}));
}

TEST(Table, NotificationsReportChangesWithOldValues) {
    Table table("people", PeopleFields());
    RowId row = Add(table, "a");
    std::vector<std::string> seen;
    int token = table.Subscribe([&](const Change& change) {
        switch (change.kind) {
        case Change::Kind::FieldChanged:
            seen.push_back("changed " + table.fields()[std::size_t(change.field)].name + " from " +
                           change.old_value.AsText() + " to " + table.Field(*change.row, "name").AsText());
            break;
        case Change::Kind::RowAppended: seen.push_back("appended"); break;
        case Change::Kind::RowDeleted: seen.push_back("deleted"); break;
        case Change::Kind::CurrentChanged: seen.push_back("current"); break;
        case Change::Kind::Reset: seen.push_back("reset"); break;
        case Change::Kind::BatchBegin: seen.push_back("begin"); break;
        case Change::Kind::BatchEnd: seen.push_back("end"); break;
        }
    });
    {
        Batch outer(table);
        Batch inner(table);  // nested batches report once
        table.SetField(row, "name", "b");
        Add(table, "c");
    }
    table.Delete(row);
    table.Unsubscribe(token);
    table.Clear();
    EXPECT_EQ(seen, (std::vector<std::string>{"begin", "changed name from a to b", "appended", "current", "end",
                                              "deleted"}));
}

TEST(Table, CalculatedAndLookupFieldsAreEvaluatedOnRead) {
    Table actions("actions", {FieldDef::AutoInc("id"), FieldDef::String("Name", 100)});
    Record action = actions.NewRecord();
    action.Set("Name", "kill");
    RowId kill = actions.Append(action).row;

    Table categories("categories", {FieldDef::AutoInc("id"), FieldDef::Integer("idAction")});
    categories.AddLookupField("NameAction", FieldType::String, 200, "idAction", actions, "id", "Name");
    categories.AddCalculatedField("Twice", FieldType::Integer, 0,
                                  [](const Record& row) { return Value(row["idAction"].AsInteger() * 2); });
    Record category = categories.NewRecord();
    category.Set("idAction", 1);
    RowId row = categories.Append(category).row;
    Record none = categories.NewRecord();
    none.Set("idAction", 7);
    RowId dangling = categories.Append(none).row;

    EXPECT_EQ(categories.Field(row, "NameAction"), Value("kill"));
    EXPECT_EQ(categories.Field(row, "Twice"), Value(2));
    EXPECT_TRUE(categories.Field(dangling, "NameAction").IsNull());
    EXPECT_TRUE(categories.Find("NameAction", "kill"));
    actions.SetField(kill, "Name", "убить");
    EXPECT_EQ(categories.Get(row)->Get("NameAction"), Value("убить"));
    EXPECT_THROW(categories.Field(row, "nope"), std::out_of_range);

    // Not stored: the file has the two stored columns only.
    std::string bytes;
    ASSERT_TRUE(categories.ToBytes(bytes));
    auto copy = Table::FromBytes("copy", bytes);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->fields().size(), 2u);
}

TEST(Table, BoundFileIsWrittenAfterEveryChange) {
    TempDir dir;
    auto file = dir / "people.dat";
    Table table("people", PeopleFields());
    table.BindFile(file, SavePolicy::AfterEachChange, 0600);
    auto rows_in_file = [&] {
        Table copy("people", PeopleFields());
        EXPECT_TRUE(copy.LoadFromFile(file));
        return copy.TotalCount();
    };
    RowId a = Add(table, "a");
    Add(table, "b");
    EXPECT_EQ(rows_in_file(), 2u);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(table.Delete(a));  // deletions reach the file at once too
    EXPECT_EQ(rows_in_file(), 1u);
    ASSERT_TRUE(table.Clear());
    EXPECT_EQ(rows_in_file(), 0u);
    EXPECT_FALSE(table.HasUnsavedChanges());
}

TEST(Table, TableSavedWhenClosedKeepsChangesUntilThen) {
    TempDir dir;
    auto file = dir / "people.dat";
    Table table("people", PeopleFields());
    table.BindFile(file, SavePolicy::WhenClosed);
    Add(table, "a");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(table.HasUnsavedChanges());
    ASSERT_TRUE(table.SaveIfChanged());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(table.HasUnsavedChanges());
}

TEST(Table, FailedSaveIsReportedAndRemembered) {
    TempDir dir;
    Table table("people", PeopleFields());
    table.BindFile(dir / "missing-folder" / "people.dat", SavePolicy::AfterEachChange);
    Record row = table.NewRecord();
    row.Set("name", "a");
    PostResult result = table.Append(row);
    EXPECT_TRUE(result);  // the row is in the table ...
    EXPECT_FALSE(result.save_error.empty());  // ... but not in the file, and the caller hears of it
    EXPECT_TRUE(table.HasUnsavedChanges());
}

} // namespace
} // namespace dataset
