// The address book without windows: display rules, the table and its file, the CSV exchange
// (checked against Python's csv module) and the web-page check of the "Go" buttons.
#include "ntg/ui/addressbook/address_book.h"

#include "ntg/engine/seams/headless.h"
#include "platform/sys/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ntg {
namespace {

namespace fs = std::filesystem;
using dataset::FieldDef;
using dataset::Value;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Owns a directory on disk for the length of a test. Declare it before the AddressBook that works
// in it: locals are destroyed in reverse order, so the book goes first and the directory last.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the unique suffix over the six X characters in place, so the pattern has
        // to be a writable string that ends in them.
        std::string pattern = (fs::temp_directory_path() / "addressbook-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    // remove_all works recursively, so data files, exports and set-aside files that a test leaves
    // behind go with the directory.
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Binary mode keeps CR LF pairs as they are, which the byte comparisons below depend on. A file
// that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file is closed before the caller opens it again. A literal passed here ends at its first zero
// byte.
void WriteFile(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Standard output of a Python 3 snippet given the file as its argument.
std::string RunPython(const std::string& script, const fs::path& file) {
    // The shell gets the script between single quotes. It may therefore contain double quotes and
    // real line breaks, but no single quote, and the same holds for the file's path.
    std::string command = "/usr/bin/python3 -c '" + script + "' '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // EXPECT and not ASSERT: the ASSERT macros return without a value and fit only in functions
    // that return void.
    EXPECT_NE(pipe, nullptr);
    std::string out;
    // fread returns 0 at the end of the output, which ends the loop. Appending exactly n bytes
    // keeps a short last block from dragging in leftovers of the previous one.
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose waits for the child and returns its exit status, so an exception inside the snippet
    // fails the test here and prints the command that caused it.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

// Builds a record that is not in the table yet; StoreContact puts it there. Fields that are not
// listed stay as NewRecord leaves them, which the null checks below rely on.
dataset::Record Contact(AddressBook& book, std::initializer_list<std::pair<std::string_view, Value>> values) {
    dataset::Record record = book.cdsAdressBook.NewRecord();
    for (const auto& [field, value] : values) record.Set(field, value);
    return record;
}

// Positions and row ids are different things, so the position goes through RowAt first. Calculated
// fields such as Name and DisplayEmail are read the same way as stored ones.
Value FieldOf(const AddressBook& book, std::size_t position, std::string_view field) {
    return book.cdsAdressBook.Field(book.cdsAdressBook.RowAt(position), field);
}

// The blanks between the parts are written even when a part is empty. Style 1 without a middle
// name is first name, blank, nothing, blank, last name, hence two blanks in a row; styles 2 and 3
// end in a blank for the same reason.
TEST(AddressDisplay, ComposeDisplayNameKeepsTheBlanksOfEmptyParts) {
    struct Case {
        int style;
        const char* expected;
    };
    // First "Anna", no middle name, last "Berg", nickname "annie".
    const Case cases[] = {
        {1, "Anna  Berg"}, {2, "Berg Anna "}, {3, "Berg, Anna "}, {4, "annie"}, {0, ""}, {5, ""}, {-1, ""},
    };
    // Styles count from 1 here, while the Display field stores them from 0, so a stored 2 means
    // style 3. Numbers outside 1 to 4 give an empty text.
    for (const Case& c : cases)
        EXPECT_EQ(ComposeDisplayName(c.style, "Anna", "annie", "Berg", ""), c.expected) << "style " << c.style;
    // The arguments run first name, nickname, last name, middle name. DisplayChoices takes them in
    // another order, with the middle name second and the nickname last, and as all are strings the
    // compiler does not notice a mix-up.
    EXPECT_EQ(ComposeDisplayName(1, "Anna", "", "Berg", "Maria"), "Anna Maria Berg");
    // With all parts empty, style 3 still leaves its comma, the blank after it and the blank
    // before the middle name.
    EXPECT_EQ(ComposeDisplayName(3, "", "", "", ""), ",  ");
}

// Entries count from 0 and are separated by semicolons. A semicolon at the very end closes the
// last entry and does not open another one, so a list of two addresses has no entry 2, with or
// without it.
TEST(AddressDisplay, NthEmailCountsEveryEntryAndALastOneWithoutSemicolon) {
    struct Case {
        const char* list;
        int n;
        const char* expected;
    };
    // "a;;c;" has the entries a, empty and c: index 1 is the empty one and index 2 is c. An empty
    // result can thus mean an empty entry or an index out of range. Blanks around an entry are
    // kept.
    const Case cases[] = {
        {"anna@example.org;bob@example.org;", 1, "bob@example.org"},
        {"anna@example.org;bob@example.org;", 5, ""},
        {"anna@example.org;bob@example.org;", 2, ""},
        {"anna@example.org;bob@example.org", 1, "bob@example.org"},
        {"anna@example.org", 0, "anna@example.org"},
        {"anna@example.org", -1, ""},
        {"", 0, ""},
        {"a;;c;", 1, ""},
        {"a;;c;", 2, "c"},
        {" a ; b;", 1, " b"},
    };
    for (const Case& c : cases) EXPECT_EQ(NthEmail(c.list, c.n), c.expected) << c.list << " #" << c.n;

    // SplitEmails follows the same counting as NthEmail: the closing semicolon is optional, and an
    // empty entry in the middle keeps its place so that later indexes do not shift.
    EXPECT_THAT(SplitEmails("a@x;b@y;"), ElementsAre("a@x", "b@y"));
    EXPECT_THAT(SplitEmails("a@x;b@y"), ElementsAre("a@x", "b@y"));
    EXPECT_THAT(SplitEmails("a;;c"), ElementsAre("a", "", "c"));
    // An empty text holds no entry at all, not one empty entry.
    EXPECT_THAT(SplitEmails(""), ElementsAre());
    // Each address gets a semicolon after it, the last one too, so splitting the joined text gives
    // the same two addresses back.
    EXPECT_EQ(JoinEmails({"a@x", "b@y"}), "a@x;b@y;");
    EXPECT_EQ(JoinEmails({}), "");

    // The first mark wins: with entries 1 and 2 both marked the result is 1.
    EXPECT_EQ(DefaultEmailIndex({false, true, true}), 1);
    EXPECT_EQ(DefaultEmailIndex({false, false}), 0);  // none marked: the first is the default
    // The result is 0 even for an empty list, so it need not be a valid index. NthEmail copes with
    // that by returning an empty text for entry 0 of an empty list.
    EXPECT_EQ(DefaultEmailIndex({}), 0);
}

// Entry i holds style i + 1, so an index into this list can be stored as Display without
// conversion: index 2 is the form with the comma, style 3.
TEST(AddressDisplay, DisplayChoicesFollowTheStyles) {
    EXPECT_THAT(DisplayChoices("Anna", "", "Berg", "annie"),
                ElementsAre("Anna  Berg", "Berg Anna ", "Berg, Anna ", "annie"));
}

TEST(AddressColumns, NamesAndFieldsAreThoseEarlierExportsUsed) {
    // The checks below index up to 26, so a wrong size has to stop the test here.
    ASSERT_EQ(ColumnNames.size(), 27u);
    // ColumnIndex matches the whole name exactly. Changing a single letter of a name would leave
    // that column unmapped when a file written earlier is imported.
    EXPECT_EQ(ColumnNames[15], "Frimenadresse (Strasse)");
    EXPECT_EQ(ColumnNames[14], "Private Hompage");
    EXPECT_EQ(ColumnNames[26], "B\xC3\xBCro");
    // ColumnIndex counts from 1 and returns -1 for an unknown name. The first name, at array index
    // 0, gives 1 and the last, at 26, gives 27, so lookups in ColumnFields have to subtract 1.
    EXPECT_EQ(ColumnIndex("Vorname"), 1);
    EXPECT_EQ(ColumnIndex("B\xC3\xBCro"), 27);
    EXPECT_EQ(ColumnIndex("vorname"), -1);  // case counts
    EXPECT_EQ(ColumnIndex("Vorname "), -1);
    EXPECT_EQ(ColumnIndex(""), -1);
    EXPECT_EQ(ColumnFields[ColumnIndex("Land") - 1], "HomeState");
    EXPECT_EQ(ColumnFields[ColumnIndex("Bundesland") - 1], "HomeCountry");
    // An empty entry marks a column that is not a plain copy of one field. The export fills this
    // one with the composed display name and the next with the default address.
    EXPECT_EQ(ColumnFields[ColumnIndex("Anzeigename") - 1], "");
    EXPECT_EQ(ColumnFields[ColumnIndex("E-mail Adresse") - 1], "");

    // Every other column stands for a distinct field of the table; only Title has none.
    TempFolder folder;
    AddressBook book({.folder = folder.path()});
    std::vector<std::string> mapped;
    for (std::string_view field : ColumnFields) {
        if (field.empty()) continue;
        // A negative index would mean that a column points to a field the table does not have.
        EXPECT_GE(book.cdsAdressBook.FieldIndex(field), 0) << field;
        mapped.emplace_back(field);
    }
    // Sorting comes first because unique compares neighbours only. If it returns the old end, no
    // two columns share a field.
    std::sort(mapped.begin(), mapped.end());
    EXPECT_EQ(std::unique(mapped.begin(), mapped.end()), mapped.end());
    // The 27 columns less the two empty ones leave 25, and the five fields named here make up the
    // table's 30. A field added to the table without a column breaks this sum.
    EXPECT_EQ(mapped.size() + 5, book.cdsAdressBook.fields().size());  // and id, Display, Email, DefaultEmail, Title
}

TEST(AddressBookTable, LayoutCalculatedFieldsAndSavingAfterEveryChange) {
    TempFolder folder;
    AddressBook book({.folder = folder.path()});
    const auto& fields = book.cdsAdressBook.fields();
    // The checks below read fields by fixed position up to 29, so the size is asserted before they
    // run.
    ASSERT_EQ(fields.size(), 30u);
    EXPECT_EQ(fields[0].name, "id");
    EXPECT_EQ(fields[9].name, "HomeStreet");
    EXPECT_EQ(fields[9].type, dataset::FieldType::Memo);
    EXPECT_EQ(fields[16].type, dataset::FieldType::Memo);
    EXPECT_EQ(fields[29].name, "HomeMobile");
    EXPECT_TRUE(book.LoadMessage().empty());
    EXPECT_FALSE(fs::exists(folder / "addressbook.dat"));  // a missing file is no error

    // A contact without addresses keeps a null Display, which shows as style 1.
    ASSERT_TRUE(book.StoreContact(Contact(book, {{"First", "Anna"}, {"Last", "Berg"}}), {}));
    EXPECT_TRUE(FieldOf(book, 0, "Display").IsNull());
    EXPECT_EQ(FieldOf(book, 0, "Name"), Value("Anna  Berg"));
    // Without addresses the calculated field is an empty text and not null, unlike Display above.
    EXPECT_EQ(FieldOf(book, 0, "DisplayEmail"), Value(""));
    ASSERT_TRUE(fs::exists(folder / "addressbook.dat"));

    // Stored from the dialog: style 3, the second address marked as default.
    dataset::Record anna = *book.cdsAdressBook.Get(book.cdsAdressBook.RowAt(0));
    // The second argument holds the display index, the addresses and their marks. Index 2 selects
    // style 3, and the marks {false, true} become DefaultEmail 1, so DisplayEmail shows the second
    // address.
    ASSERT_TRUE(book.StoreContact(anna, {2, {"anna@example.org", "a.berg@example.com"}, {false, true}}));
    EXPECT_EQ(FieldOf(book, 0, "Email"), Value("anna@example.org;a.berg@example.com;"));
    EXPECT_EQ(FieldOf(book, 0, "Name"), Value("Berg, Anna "));
    EXPECT_EQ(FieldOf(book, 0, "DisplayEmail"), Value("a.berg@example.com"));

    // The first book still exists at this point, so what this one reads was written by
    // StoreContact itself and not by a destructor.
    AddressBook again({.folder = folder.path()});
    ASSERT_EQ(again.cdsAdressBook.Count(), 1u);
    EXPECT_EQ(FieldOf(again, 0, "DefaultEmail"), Value(1));
    // After loading, the first row is the current one; the delete test relies on this after it
    // reopens the book.
    EXPECT_EQ(again.cdsAdressBook.Current(), again.cdsAdressBook.RowAt(0));
}

// NewContact trims the pending texts, hands them out in the draft and clears them. The second call
// therefore starts with a null First instead of repeating the name.
TEST(AddressBookTable, NewContactTakesThePendingTextsOnce) {
    TempFolder folder;
    AddressBook book({.folder = folder.path()});
    book.PendingName = "  Boris  ";
    book.PendingEmail = " boris@example.ru ";
    NewContactDraft draft = book.NewContact();
    EXPECT_EQ(draft.record["First"], Value("Boris"));
    // The address travels beside the record and not in its Email field, because the user still has
    // to add it to the list in the dialog.
    EXPECT_EQ(draft.email, "boris@example.ru");
    EXPECT_TRUE(book.PendingName.empty());
    EXPECT_TRUE(book.PendingEmail.empty());
    EXPECT_TRUE(book.NewContact().record["First"].IsNull());
}

TEST(AddressBookTable, OlderLayoutLoadsAndIsSavedInTheCurrentOne) {
    TempFolder folder;
    {
        // No Title and no HomeMobile, and a column the book does not know.
        dataset::Table old("old", {FieldDef::AutoInc("id"), FieldDef::String("Nickname", 100),
                                   FieldDef::Integer("Display"), FieldDef::String("Email", 400),
                                   FieldDef::Integer("DefaultEmail"), FieldDef::String("First", 100),
                                   FieldDef::String("Last", 100), FieldDef::String("Birthday", 20)});
        dataset::Record row = old.NewRecord();
        row.Set("First", "Carla");
        row.Set("Last", "Diaz");
        row.Set("Display", 1);
        row.Set("Email", "carla@example.es;");
        row.Set("DefaultEmail", 0);
        row.Set("Birthday", "1970-01-01");
        ASSERT_TRUE(old.Append(row));
        ASSERT_TRUE(old.SaveToFile(folder / "addressbook.dat"));
    }
    AddressBook book({.folder = folder.path()});
    EXPECT_TRUE(book.LoadMessage().empty());
    ASSERT_EQ(book.cdsAdressBook.Count(), 1u);
    // The stored Display 1 is style 2: last name, blank, first name, blank and an empty middle
    // name, hence the blank at the end.
    EXPECT_EQ(FieldOf(book, 0, "Name"), Value("Diaz Carla "));
    EXPECT_EQ(FieldOf(book, 0, "DisplayEmail"), Value("carla@example.es"));
    // Fields that the older file lacks load as null, without an error or a message.
    EXPECT_TRUE(FieldOf(book, 0, "Title").IsNull());
    EXPECT_TRUE(FieldOf(book, 0, "HomeMobile").IsNull());

    dataset::Record carla = *book.cdsAdressBook.Get(book.cdsAdressBook.RowAt(0));
    carla.Set("Title", "Dr.");
    // Saving any change writes the whole table in the current layout; there is no separate
    // conversion step.
    ASSERT_TRUE(book.StoreContact(carla, {}));
    auto saved = dataset::Table::FromFile(folder / "addressbook.dat");
    ASSERT_TRUE(saved);
    // Equal sizes make the index in the loop valid for both tables. Equal names at every position
    // then also show that the unknown Birthday column is gone from the file.
    ASSERT_EQ(saved->fields().size(), book.cdsAdressBook.fields().size());
    for (std::size_t i = 0; i < saved->fields().size(); ++i)
        EXPECT_EQ(saved->fields()[i].name, book.cdsAdressBook.fields()[i].name);
    EXPECT_EQ(saved->Field(saved->RowAt(0), "Title"), Value("Dr."));
}

TEST(AddressBookTable, UnreadableFileIsSetAsideAndTheBookStartsEmpty) {
    TempFolder folder;
    const std::string garbage = "not an address book at all";
    WriteFile(folder / "addressbook.dat", garbage);
    AddressBook book({.folder = folder.path()});
    EXPECT_EQ(book.cdsAdressBook.Count(), 0u);
    // Only the fixed start of the new file name is checked, here and in the search below; what
    // follows the dash is not part of the test.
    EXPECT_THAT(book.LoadMessage(), HasSubstr("addressbook.dat.bad-"));

    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("addressbook.dat.bad-")) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    // The set-aside file has to keep the original bytes, so that its owner can still recover
    // something from it.
    EXPECT_EQ(ReadFile(kept[0]), garbage);

    // The old file is out of the way, so this save creates a new one, and the next start finds one
    // contact and has nothing to report.
    ASSERT_TRUE(book.StoreContact(Contact(book, {{"First", "Anna"}}), {}));
    AddressBook again({.folder = folder.path()});
    EXPECT_EQ(again.cdsAdressBook.Count(), 1u);
    EXPECT_TRUE(again.LoadMessage().empty());
}

TEST(AddressBookTable, MemoWithCyrillicTextAndLineBreakSurvives) {
    TempFolder folder;
    const std::string street = "ул. Ленина, д. 5\r\nкв. 17";
    {
        // The inner block destroys this book before the next one opens, so the values compared
        // below can come only from the file.
        AddressBook book({.folder = folder.path()});
        ASSERT_TRUE(book.StoreContact(Contact(book, {{"Last", "Петров"}, {"HomeStreet", street}}), {}));
    }
    AddressBook book({.folder = folder.path()});
    EXPECT_EQ(FieldOf(book, 0, "HomeStreet"), Value(street));
    EXPECT_EQ(FieldOf(book, 0, "Last"), Value("Петров"));
}

TEST(AddressBookTable, DeleteAsksAndOnlyYesDeletesForGood) {
    TempFolder folder;
    {
        AddressBook book({.folder = folder.path()});
        ASSERT_TRUE(book.StoreContact(Contact(book, {{"First", "Anna"}}), {}));
        ASSERT_TRUE(book.StoreContact(Contact(book, {{"First", "Boris"}}), {}));
        RecordingPrompter prompter;
        prompter.answer = false;
        // DeleteCurrent returns true only when a contact was deleted: No gives false here, and an
        // empty table gives false at the end of the test.
        EXPECT_FALSE(book.DeleteCurrent(prompter));
        EXPECT_EQ(book.cdsAdressBook.Count(), 2u);
        ASSERT_EQ(prompter.Boxes().size(), 1u);
        EXPECT_EQ(prompter.Boxes()[0].kind, RecordingPrompter::Kind::YesNo);
        EXPECT_EQ(prompter.Boxes()[0].text, "Are you sure you want to permanently delete the selected item(s)?");
        EXPECT_EQ(prompter.Boxes()[0].caption, "Address Book");

        prompter.answer = true;
        // The contact stored last is the current one, so the deletion takes the second contact and
        // the first must remain.
        ASSERT_EQ(book.cdsAdressBook.Field(*book.cdsAdressBook.Current(), "First"), Value("Boris"));
        EXPECT_TRUE(book.DeleteCurrent(prompter));
    }
    AddressBook book({.folder = folder.path()});
    ASSERT_EQ(book.cdsAdressBook.Count(), 1u);
    EXPECT_EQ(FieldOf(book, 0, "First"), Value("Anna"));

    // A new prompter starts with no recorded boxes, so the count at the end covers these two calls
    // alone.
    RecordingPrompter prompter;
    prompter.answer = true;
    EXPECT_TRUE(book.DeleteCurrent(prompter));
    EXPECT_FALSE(book.DeleteCurrent(prompter));  // nothing left: no question
    EXPECT_EQ(prompter.Boxes().size(), 1u);
}

// True means that the text may be used, either because it contains an address or because the user
// answered Yes. The question is not asked in the first case.
TEST(AddressProperty, InvalidEmailAsksOnlyWithoutAnAddress) {
    RecordingPrompter prompter;
    EXPECT_TRUE(InvalidEmail("Anna <anna@example.org>", prompter));
    EXPECT_TRUE(prompter.Boxes().empty());

    prompter.answer = false;
    EXPECT_FALSE(InvalidEmail("anna at example", prompter));
    prompter.answer = true;
    EXPECT_TRUE(InvalidEmail("anna at example", prompter));
    ASSERT_EQ(prompter.Boxes().size(), 2u);
    EXPECT_EQ(prompter.Boxes()[0].text,
              "The e-mail address you have entered is not a valid Internet e-mail address. \r"
              "Do you still want to add this address?");
    EXPECT_EQ(prompter.Boxes()[0].caption, "Properties");
}

// Surrounding blanks are cut first. A text without a scheme gets the http prefix; a text with an
// http or https scheme, in capitals or not, is kept as typed. Blank and Refused are kept apart
// because the dialog stays silent for the one and warns for the other.
TEST(AddressProperty, OnlyWebPagesOpen) {
    using Kind = WebPageTarget::Kind;
    struct Case {
        const char* text;
        Kind kind;
        const char* url;
    };
    // A colon does not decide by itself: a number after it is a port, so localhost with 8080
    // opens, while letters after it make the text a refused scheme or a refused port. An http
    // prefix without a host is refused too.
    const Case cases[] = {
        {"www.example.org", Kind::Open, "http://www.example.org"},
        {"  www.example.org/a?b=c#d  ", Kind::Open, "http://www.example.org/a?b=c#d"},
        {"localhost:8080/x", Kind::Open, "http://localhost:8080/x"},
        {"b\xC3\xBC" "cher.example", Kind::Open, "http://b\xC3\xBC" "cher.example"},
        {"http://www.example.org", Kind::Open, "http://www.example.org"},
        {"HTTPS://Example.org:443/path", Kind::Open, "HTTPS://Example.org:443/path"},
        {"http://[::1]:8080/", Kind::Open, "http://[::1]:8080/"},
        {"", Kind::Blank, ""},
        {" \t ", Kind::Blank, ""},
        {"file:///etc/passwd", Kind::Refused, ""},
        {"/bin/sh", Kind::Refused, ""},
        {"javascript:x", Kind::Refused, ""},
        {"mailto:anna@example.org", Kind::Refused, ""},
        {"anna@example.org", Kind::Refused, ""},
        {"https://user@www.example.org/", Kind::Open, "https://user@www.example.org/"},
        {"ftp://ftp.example.org/", Kind::Refused, ""},
        {"C:\\Windows\\notepad.exe", Kind::Refused, ""},
        {"\\\\server\\share", Kind::Refused, ""},
        {"~/.bashrc", Kind::Refused, ""},
        {"-oProxyCommand=x", Kind::Refused, ""},
        {"http://", Kind::Refused, ""},
        {"http:///etc/passwd", Kind::Refused, ""},
        {"www.example.org evil", Kind::Refused, ""},
        {"www.example.org:http", Kind::Refused, ""},
    };
    for (const Case& c : cases) {
        const WebPageTarget target = CheckWebPage(c.text);
        EXPECT_EQ(target.kind, c.kind) << c.text;
        // The url stays empty for the Blank and Refused kinds, so there is nothing a caller could
        // open by mistake.
        EXPECT_EQ(target.url, c.url) << c.text;
    }
}

TEST(AddressCsv, ReaderSplitsWithQuotesInMind) {
    struct Case {
        std::string text;
        std::vector<std::vector<std::string>> records;
    };
    // CR, LF and CR LF each end a record, and an empty line is a record without values. Quotes
    // have a meaning only at the start of a value: text after the closing quote is appended, and
    // an unclosed quote runs to the end of the text.
    const Case cases[] = {
        {"a,b,c", {{"a", "b", "c"}}},
        {"a,b,\r\nc,,d\r\n", {{"a", "b"}, {"c", "", "d"}}},  // a comma ending the line adds nothing
        {",", {{""}}},
        {"\r\n\r\nx", {{}, {}, {"x"}}},
        {"a\rb\nc", {{"a"}, {"b"}, {"c"}}},
        {"\"x,y\",z", {{"x,y", "z"}}},
        {"\"say \"\"hi\"\"\",", {{"say \"hi\""}}},
        {"\"line1\r\nline2\",next\r\nsecond", {{"line1\r\nline2", "next"}, {"second"}}},
        {"\"\",\"\"", {{"", ""}}},
        {"\"ab\"cd,e", {{"abcd", "e"}}},
        {"\"open to the end\r\nstill", {{"open to the end\r\nstill"}}},
        {"no \"quote\" inside,x", {{"no \"quote\" inside", "x"}}},
    };
    for (const Case& c : cases) {
        CsvReader reader(c.text);
        std::vector<std::vector<std::string>> records;
        // Next fills the same vector anew for each record, so push_back has to copy it. A line end
        // at the end of the text does not produce another record.
        std::vector<std::string> values;
        while (reader.Next(values)) records.push_back(values);
        EXPECT_EQ(records, c.records) << c.text;
    }
    EXPECT_EQ(CsvValue("plain"), "plain");
    // Commas, quotes and line breaks force quoting, and inner quotes are doubled: 5" disk becomes
    // "5"" disk". Other values, the empty one included, are written bare.
    EXPECT_EQ(CsvValue("Berg, Anna "), "\"Berg, Anna \"");
    EXPECT_EQ(CsvValue("5\" disk"), "\"5\"\" disk\"");
    EXPECT_EQ(CsvValue("a\r\nb"), "\"a\r\nb\"");
    EXPECT_EQ(CsvValue(""), "");
}

TEST(AddressCsv, ExportReadsBackInPythonAndInTheImport) {
    TempFolder folder;
    AddressBook book({.folder = folder.path()});
    // The literal is split because a hexadecimal escape takes as many hex digits as follow it, and
    // the letter e is one.
    const std::string street = "Hauptstra\xC3\x9F" "e 5, Hinterhaus\r\n2. Stock";
    // The values are chosen to need care in a CSV file: a comma with a line break, double quotes,
    // and letters outside ASCII. Title has no column and must get lost.
    ASSERT_TRUE(book.StoreContact(Contact(book, {{"First", "Anna"},
                                                 {"Last", "Berg"},
                                                 {"Nickname", "annie"},
                                                 {"HomeStreet", street},
                                                 {"HomeCity", "K\xC3\xB6ln"},
                                                 {"BusinessOffice", "Raum \"4\""},
                                                 {"Company", "Berg & S\xC3\xB6hne"},
                                                 {"Title", "Dr."}}),
                                  {2, {"anna@example.org", "a.berg@example.com"}, {false, true}}));
    ASSERT_TRUE(book.StoreContact(Contact(book, {{"First", "Boris"}}), {0, {"boris@example.ru"}, {true}}));
    // The result is the error text, so an empty string means success.
    ASSERT_EQ(ExportCsv(book, folder / "export.csv"), "");

    const std::string exported = ReadFile(folder / "export.csv");
    EXPECT_TRUE(exported.starts_with("Vorname,Name,2. Vorname,Anzeigename,Nickname,E-mail Adresse,Strasse,"));
    EXPECT_THAT(exported, HasSubstr("Abteilung,B\xC3\xBCro\r\n"));
    // Three rows of 27 are the header and two contacts. newline="" stops Python from translating
    // the CR LF inside the quoted street, and repr makes that line break and the trailing blank
    // visible.
    EXPECT_EQ(RunPython("import csv,sys\n"
                        "rows = list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")))\n"
                        "print(\" \".join(str(len(r)) for r in rows))\n"
                        "print(repr(rows[1][3]), repr(rows[1][5]), repr(rows[1][6]), repr(rows[1][26]))",
                        folder / "export.csv"),
              "27 27 27\n'Berg, Anna ' 'a.berg@example.com' 'Hauptstraße 5, Hinterhaus\\r\\n2. Stock' 'Raum \"4\"'\n");

    // The program's own export maps every column by itself.
    CsvHeader header = ReadCsvHeader(folder / "export.csv");
    EXPECT_EQ(header.error, "");
    EXPECT_EQ(header.encoding, CsvEncoding::Utf8);
    ASSERT_EQ(header.columns.size(), 27u);
    for (std::size_t i = 0; i < 27; ++i) {
        EXPECT_EQ(header.columns[i].name, ColumnNames[i]);
        EXPECT_EQ(header.columns[i].mapping, ColumnNames[i]);
        EXPECT_TRUE(header.columns[i].imported);
    }

    // A folder of its own gives the import an empty book, so the positions below are those of the
    // file.
    TempFolder other;
    AddressBook imported({.folder = other.path()});
    CsvImport result = ImportCsv(imported, folder / "export.csv", header.columns);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.imported, 2);
    ASSERT_EQ(imported.cdsAdressBook.Count(), 2u);
    // Style 3 for everyone, only the default address, the values whole.
    EXPECT_EQ(FieldOf(imported, 0, "Display"), Value(2));
    // This contact was stored with 0. The file holds the composed name and not the style number,
    // so the import sets 2 here as well.
    EXPECT_EQ(FieldOf(imported, 1, "Display"), Value(2));
    // The address goes in as the file holds it, without a closing semicolon, which is one reason
    // why the list functions accept a last entry without it.
    EXPECT_EQ(FieldOf(imported, 0, "Email"), Value("a.berg@example.com"));
    EXPECT_EQ(FieldOf(imported, 0, "DefaultEmail"), Value(0));
    EXPECT_EQ(FieldOf(imported, 0, "DisplayEmail"), Value("a.berg@example.com"));
    EXPECT_EQ(FieldOf(imported, 0, "HomeStreet"), Value(street));
    EXPECT_EQ(FieldOf(imported, 0, "BusinessOffice"), Value("Raum \"4\""));
    EXPECT_EQ(FieldOf(imported, 0, "Company"), Value("Berg & S\xC3\xB6hne"));
    EXPECT_EQ(FieldOf(imported, 0, "Nickname"), Value("annie"));
    EXPECT_TRUE(FieldOf(imported, 0, "Title").IsNull());  // no column
    // Style 3 with an empty last name: the comma and blank come first, then the first name, a
    // blank and the empty middle name.
    EXPECT_EQ(FieldOf(imported, 1, "Name"), Value(", Boris "));
    // Written once, at the end.
    AddressBook reloaded({.folder = other.path()});
    EXPECT_EQ(reloaded.cdsAdressBook.Count(), 2u);
}

TEST(AddressCsv, ImportTakesOnlyCheckedAndMappedColumns) {
    TempFolder folder;
    WriteFile(folder / "in.csv",
              "Vorname,Name,Foo,E-mail Adresse\r\n"
              "Anna,Berg,x,anna@example.org;second@example.org\r\n"
              ",,,\r\n"
              "\r\n"
              "Boris,Petrov,y,boris@example.ru,beyond,the,columns\r\n"
              "Carla\r\n");
    CsvHeader header = ReadCsvHeader(folder / "in.csv");
    ASSERT_EQ(header.columns.size(), 4u);
    EXPECT_TRUE(header.columns[0].imported);
    EXPECT_EQ(header.columns[1].mapping, "Name");
    EXPECT_FALSE(header.columns[2].imported);
    EXPECT_EQ(header.columns[2].mapping, "");

    // The user maps "Foo" to Nickname without checking it, and unchecks "Name".
    header.columns[2].mapping = "Nickname";
    // Name is now mapped but not checked, and Foo mapped but not checked by the reader. A column
    // needs both the check mark and a mapping to be imported.
    header.columns[1].imported = false;
    AddressBook book({.folder = folder.path()});
    CsvImport result = ImportCsv(book, folder / "in.csv", header.columns);
    EXPECT_EQ(result.error, "");
    // ",,," sets First to an empty text (a field is set); the empty line sets nothing.
    ASSERT_EQ(result.imported, 4);
    EXPECT_EQ(FieldOf(book, 0, "First"), Value("Anna"));
    EXPECT_TRUE(FieldOf(book, 0, "Last").IsNull());
    EXPECT_TRUE(FieldOf(book, 0, "Nickname").IsNull());
    EXPECT_EQ(FieldOf(book, 0, "Email"), Value("anna@example.org;second@example.org"));
    // The whole list from the cell is stored, and DisplayEmail picks its first entry.
    EXPECT_EQ(FieldOf(book, 0, "DisplayEmail"), Value("anna@example.org"));
    EXPECT_TRUE(FieldOf(book, 0, "Display").IsNull());  // no "Anzeigename" column
    // The line ",,," yields three empty values, as a comma at the line end adds none. Of these
    // only the first belongs to a checked column, so First becomes an empty text, not null.
    EXPECT_EQ(FieldOf(book, 1, "First"), Value(""));
    // The values beyond the four columns of the header are ignored.
    EXPECT_EQ(FieldOf(book, 2, "Email"), Value("boris@example.ru"));
    EXPECT_EQ(FieldOf(book, 3, "First"), Value("Carla"));
    // This line ends before the address column, so the field stays null.
    EXPECT_TRUE(FieldOf(book, 3, "Email").IsNull());
}

TEST(AddressCsv, EightBitFilesAreReadInTheCodePageThatFitsTheirHeader) {
    TempFolder folder;
    // Windows-1252, as a German system wrote the header: "Büro" maps.
    WriteFile(folder / "de.csv", "Vorname,Name,B\xFCro\r\nJ\xFCrgen,M\xFCller,Zimmer 4\r\n");
    CsvHeader de = ReadCsvHeader(folder / "de.csv");
    // Read as Windows-1252, the byte FC is the u with umlaut, which turns the third name into a
    // known column. The reader returns names in UTF-8, whatever the file uses.
    EXPECT_EQ(de.encoding, CsvEncoding::Windows1252);
    ASSERT_EQ(de.columns.size(), 3u);
    EXPECT_EQ(de.columns[2].mapping, "B\xC3\xBCro");
    EXPECT_TRUE(de.columns[2].imported);
    AddressBook book({.folder = folder.path()});
    ASSERT_EQ(ImportCsv(book, folder / "de.csv", de.columns).imported, 1);
    EXPECT_EQ(FieldOf(book, 0, "First"), Value("J\xC3\xBCrgen"));
    EXPECT_EQ(FieldOf(book, 0, "BusinessOffice"), Value("Zimmer 4"));

    // Windows-1251 with Cyrillic values: the header cannot decide, the values do.
    WriteFile(folder / "ru.csv", "Vorname,Name\r\n\xC8\xE2\xE0\xED,\xCF\xE5\xF2\xF0\xEE\xE2\r\n");
    CsvHeader ru = ReadCsvHeader(folder / "ru.csv");
    EXPECT_EQ(ru.encoding, CsvEncoding::Windows1251);
    // The book already holds the contact from the German file, so this one lands at position 1.
    ASSERT_EQ(ImportCsv(book, folder / "ru.csv", ru.columns).imported, 1);
    EXPECT_EQ(FieldOf(book, 1, "First"), Value("Иван"));
    EXPECT_EQ(FieldOf(book, 1, "Last"), Value("Петров"));

    // A German file whose header holds no umlaut: single accented letters among ASCII ones.
    WriteFile(folder / "de2.csv", "Vorname,Name\r\nJ\xFCrgen,Gro\xDF\r\n");
    CsvEncoding encoding{};
    EXPECT_EQ(DecodeCsvText(ReadFile(folder / "de2.csv"), &encoding), "Vorname,Name\r\nJürgen,Groß\r\n");
    EXPECT_EQ(encoding, CsvEncoding::Windows1252);

    // UTF-8 with a byte-order mark, as spreadsheets write it.
    EXPECT_EQ(DecodeCsvText("\xEF\xBB\xBFVorname\r\n", &encoding), "Vorname\r\n");
    EXPECT_EQ(encoding, CsvEncoding::Utf8);
}

TEST(AddressCsv, FileErrorsNameTheFileAndKeepWhatWasImported) {
    TempFolder folder;
    // The folder "data" does not exist yet and opening the book does not create it, which makes
    // the save below fail.
    AddressBook book({.folder = folder / "data"});
    CsvHeader missing = ReadCsvHeader(folder / "missing.csv");
    EXPECT_THAT(missing.error, HasSubstr("missing.csv"));
    EXPECT_THAT(missing.error, HasSubstr("No such file"));
    EXPECT_TRUE(missing.columns.empty());
    EXPECT_THAT(ImportCsv(book, folder / "missing.csv", {}).error, HasSubstr("missing.csv"));

    const std::string exportError = ExportCsv(book, folder / "no-such-folder" / "export.csv");
    EXPECT_THAT(exportError, HasSubstr("export.csv"));

    // The book's folder does not exist, so the file cannot be written: the contacts stay.
    WriteFile(folder / "in.csv", "Vorname\r\nAnna\r\nBoris\r\n");
    CsvImport result = ImportCsv(book, folder / "in.csv", ReadCsvHeader(folder / "in.csv").columns);
    // The count covers the contacts added to the table, even though writing the table failed
    // afterwards; the error names the data file and not the CSV file.
    EXPECT_EQ(result.imported, 2);
    EXPECT_THAT(result.error, HasSubstr("addressbook.dat"));
    EXPECT_EQ(book.cdsAdressBook.Count(), 2u);
    // The mark for unsaved changes survives the failed save, so the two contacts are not
    // forgotten.
    EXPECT_TRUE(book.cdsAdressBook.HasUnsavedChanges());
    // The next change writes everything once the folder exists.
    fs::create_directory(folder / "data");
    ASSERT_TRUE(book.StoreContact(Contact(book, {{"First", "Carla"}}), {}));
    // A new book read from disk: the two imported contacts and the one just stored make 3.
    EXPECT_EQ(AddressBook({.folder = folder / "data"}).cdsAdressBook.Count(), 3u);
}

} // namespace
} // namespace ntg
