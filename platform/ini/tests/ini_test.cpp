// Reading and editing ini text in memory.
#include "platform/ini/ini_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// The libFuzzer entry point. Declaring it here with C linkage lets ordinary tests call it without
// the fuzzing engine.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using ini::IniDocument;
using Strings = std::vector<std::string>;

TEST(IniDocument, ValuesAreKeptWhole)
{
    // Only the first "=" splits a line, so "Formula= x=y+1 " has the value "x=y+1". Commas, quotes
    // and a backslash at the end of a line have no special meaning.
    const IniDocument doc(
        "[Misc]\n"
        "List = a, b ,c\n"
        "Quoted=\"Warning\"\n"
        "Formula= x=y+1 \n"
        "Path=C:\\Program Files\\Mail;D:\\\n"
        "Empty=\n"
        "Bare\n");
    EXPECT_EQ(doc.Value("Misc", "List"), "a, b ,c");
    EXPECT_EQ(doc.Value("Misc", "Quoted"), "\"Warning\"");
    EXPECT_EQ(doc.Value("Misc", "Formula"), "x=y+1");
    EXPECT_EQ(doc.Value("Misc", "Path"), "C:\\Program Files\\Mail;D:\\");
    EXPECT_EQ(doc.Value("Misc", "Empty"), "");
    // A line without "=" is a key without a value: listed, but reads give the default.
    EXPECT_TRUE(doc.HasKey("Misc", "Bare"));
    EXPECT_EQ(doc.Value("Misc", "Bare"), std::nullopt);
    EXPECT_EQ(doc.Keys("Misc"), (Strings{"List", "Quoted", "Formula", "Path", "Empty", "Bare"}));
}

TEST(IniDocument, NamesIgnoreCaseAndBlanks)
{
    const IniDocument doc(
        "  [ MultiPOP ]  \n"
        "\tInterval\t=\t5\n"
        "[Настройки]\n"
        "Ключ=значение\n"
        "ЁЛКА=1\n");
    EXPECT_EQ(doc.Value("multipop", "INTERVAL"), "5");
    EXPECT_EQ(doc.Value("MultiPop", "interval"), "5");
    // Blanks around the names asked for are dropped too, because Fold() trims the query just as it
    // trims the file's names.
    EXPECT_EQ(doc.Value(" MultiPop ", " Interval "), "5");
    EXPECT_EQ(doc.Value("НАСТРОЙКИ", "КЛЮЧ"), "значение");
    EXPECT_EQ(doc.Value("настройки", "ключ"), "значение");
    EXPECT_EQ(doc.Value("настройки", "ёлка"), "1");
    EXPECT_EQ(doc.Value("настройки", "елка"), std::nullopt); // ё is not е
    // Names come back in the file's letter case but without the blanks inside the brackets.
    EXPECT_EQ(doc.Sections(), (Strings{"MultiPOP", "Настройки"}));
}

TEST(IniDocument, CommentsStrayLinesAndDuplicates)
{
    // "[broken header" has no closing bracket and does not end section A, so the K below it still
    // belongs there. The later "[a]" reopens A: its K is a third copy and is shadowed, while L is
    // new and joins the list after K.
    const IniDocument doc(
        "Loose=before any section\n"
        "; comment=not a key\n"
        "[A]\n"
        "# also=a comment\n"
        "[broken header\n"
        "=no key\n"
        "K=first\n"
        "k=second\n"
        "[B]\n"
        "X=1\n"
        "[a]\n"
        "K=third\n"
        "L=from the second block\n");
    EXPECT_EQ(doc.Sections(), (Strings{"A", "B"}));
    EXPECT_EQ(doc.Keys("A"), (Strings{"K", "L"}));
    EXPECT_EQ(doc.Value("A", "K"), "first");
    EXPECT_EQ(doc.Value("A", "L"), "from the second block");
    // Both comment lines contain "=", so these would be found if comments were not recognised
    // before the line is split.
    EXPECT_FALSE(doc.HasKey("A", "; comment"));
    EXPECT_FALSE(doc.HasKey("A", "# also"));
}

// One edit on one text: the edit's return value must equal "changes", and the whole resulting text
// must equal "after", so a stray change to any other line shows up.
struct EditCase {
    const char* name;
    const char* before;
    std::function<bool(IniDocument&)> edit;
    bool changes;
    const char* after;
};

TEST(IniDocument, EditsTouchOnlyTheirLines)
{
    // The text after "hours" has a semicolon inside the line. That is part of the value, not a
    // comment, and it has to come through every edit that does not remove its section.
    const char* settings =
        "; engine settings\n"
        "[timer]\n"
        "enable=0\n"
        "  hours = 00   ; kept as written\n"
        "\n"
        "; the dial-up part\n"
        "[Dialup]\n"
        "Enabled=1\n"
        "Connection=Home, office\n";
    const EditCase cases[] = {
        {"replace a value; the file's spelling of the key stays", settings,
         [](IniDocument& d) { return d.SetValue("TIMER", "ENABLE", "1"); }, true,
         "; engine settings\n[timer]\nenable=1\n  hours = 00   ; kept as written\n\n; the dial-up part\n"
         "[Dialup]\nEnabled=1\nConnection=Home, office\n"},
        {"same value: nothing changes", settings,
         [](IniDocument& d) { return d.SetValue("Dialup", "Connection", "Home, office"); }, false, settings},
        {"new key goes after the last entry, before blank lines and comments", settings,
         [](IniDocument& d) { return d.SetValue("timer", "minuts", "05"); }, true,
         "; engine settings\n[timer]\nenable=0\n  hours = 00   ; kept as written\nminuts=05\n\n"
         "; the dial-up part\n[Dialup]\nEnabled=1\nConnection=Home, office\n"},
        {"new section is appended after a blank line", settings,
         [](IniDocument& d) { return d.SetValue("Misc", "HangUp", "0"); }, true,
         "; engine settings\n[timer]\nenable=0\n  hours = 00   ; kept as written\n\n; the dial-up part\n"
         "[Dialup]\nEnabled=1\nConnection=Home, office\n\n[Misc]\nHangUp=0\n"},
        {"delete a key", settings, [](IniDocument& d) { return d.DeleteKey("dialup", "enabled"); }, true,
         "; engine settings\n[timer]\nenable=0\n  hours = 00   ; kept as written\n\n; the dial-up part\n"
         "[Dialup]\nConnection=Home, office\n"},
        {"delete a missing key", settings, [](IniDocument& d) { return d.DeleteKey("Dialup", "Nope"); }, false,
         settings},
        {"erase a section with its blank line and comment", settings,
         [](IniDocument& d) { return d.EraseSection("Timer"); }, true,
         "; engine settings\n[Dialup]\nEnabled=1\nConnection=Home, office\n"},
        {"erase a missing section", settings, [](IniDocument& d) { return d.EraseSection("Nope"); }, false,
         settings},
        {"erase every block of a section", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n",
         [](IniDocument& d) { return d.EraseSection("a"); }, true, "[B]\ny=2\n"},
        {"delete a key from every block, shadowed copies too", "[A]\nx=1\nX=2\n[B]\nx=3\n[a]\nx=4\n",
         [](IniDocument& d) { return d.DeleteKey("A", "x"); }, true, "[A]\n[B]\nx=3\n[a]\n"},
        {"write into an empty document", "", [](IniDocument& d) { return d.SetValue("Config", "Language", "German"); },
         true, "[Config]\nLanguage=German\n"},
        {"a key without value gets one", "[White domains]\nexample.com\n",
         [](IniDocument& d) { return d.SetValue("White Domains", "EXAMPLE.COM", "x"); }, true,
         "[White domains]\nexample.com=x\n"},
        {"CR LF endings are kept", "[A]\r\nx=1\r\n", [](IniDocument& d) { return d.SetValue("A", "y", "2"); }, true,
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"a missing final line break is added", "[A]\nx=1", [](IniDocument& d) { return d.SetValue("A", "x", "2"); },
         true, "[A]\nx=2\n"},
    };
    for (const EditCase& c : cases) {
        // A fresh document for each case keeps the result of one edit out of the next.
        IniDocument doc(c.before);
        EXPECT_EQ(c.edit(doc), c.changes) << c.name;
        EXPECT_EQ(doc.Text(), c.after) << c.name;
    }
}

TEST(IniDocument, RefusesEntriesThatWouldNotReadBack)
{
    // Each row breaks one rule in one field. The key "k\rx" has its CR inside, where trimming does
    // not reach it, and "cr\r" is refused because the CR would be lost on reading.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } refused[] = {
        {"", "k", "v"},     {"  ", "k", "v"},   {"a\nb", "k", "v"}, {"S", "", "v"},      {"S", "a=b", "v"},
        {"S", "[k]", "v"}, {"S", ";k", "v"},   {"S", "#k", "v"},   {"S", "k\rx", "v"},   {"S", "k", "line\nbreak"},
        {"S", "k", "cr\r"},
    };
    for (const auto& r : refused) {
        IniDocument doc("[S]\nk=old\n");
        // CheckEntry() returns the reason for a refusal, so a filled optional means refused.
        // SetValue() must agree with it and leave the text as it was.
        EXPECT_TRUE(IniDocument::CheckEntry(r.section, r.key, r.value)) << r.section << "/" << r.key;
        EXPECT_FALSE(doc.SetValue(r.section, r.key, r.value));
        EXPECT_EQ(doc.Text(), "[S]\nk=old\n");
    }
    // These look odd but read back: the last "]" closes a header, "[" matters only as the first
    // character of a key, and the value starts after the first "=" whatever it holds.
    EXPECT_FALSE(IniDocument::CheckEntry("a]b", "x.Column[0]", "=;#[]\"'"));
}

TEST(IniDocument, BigLanguageFileAnswersEveryKey)
{
    std::string text = "; language file\n[German]\n";
    // The form number repeats every 50 lines, but the button number does not, so all 20000 keys
    // differ and none is shadowed.
    for (int i = 0; i < 20000; ++i)
        text += "Form" + std::to_string(i % 50) + ".Button" + std::to_string(i) + ".Caption=Knopf " +
                std::to_string(i) + "\n";
    const IniDocument doc(text);
    ASSERT_EQ(doc.Keys("GERMAN").size(), 20000u);
    // Every seventh key is asked for, 2858 in all, in capitals while the file has mixed case, so
    // each look-up depends on folding.
    for (int i = 0; i < 20000; i += 7) {
        EXPECT_EQ(doc.Value("german", "FORM" + std::to_string(i % 50) + ".BUTTON" + std::to_string(i) + ".CAPTION"),
                  "Knopf " + std::to_string(i));
    }
}

// The fuzz entry aborts when a rule breaks; replay it on chosen and random inputs.
void Fuzz(std::string_view input)
{
    // The length goes along with the pointer because the input may hold zero bytes and has no
    // terminator to rely on.
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(IniFuzzEntry, ChosenInputs)
{
    // The longer inputs begin with a line of three fields parted by "|", followed by ini text.
    // Among them are runs of CR, brackets inside names, empty names, bytes that are not valid
    // UTF-8 and headers that never close.
    const char* inputs[] = {
        "",
        "\n",
        "A|k|v\n[A]\nk=1\n",
        "a|K|new\n[A]\nk=1\nK=2\n[b]\n[A]\nk=3\n",
        "S|k|v\n\r\n\r\r\n[S]\r\r\nk\r=\r1\r",
        "Я|ключ|значение\n[я]\nКЛЮЧ=старое\n",
        "x]y|[z|v\n[x]y]\n",
        "||\n[]\n=\n",
        "s|k| padded \n[s]\nk\n",
        "\xff|\xfe|\x80\n[\xff]\n\xfe=1\n",
        "A|k|v\nk=preamble\n[A\n[A]]\n;[A]\n",
    };
    for (const char* input : inputs)
        Fuzz(input);
}

// Random files built from lines that matter (headers, entries, comments, junk)
// over a few names in several spellings, so that the edits meet them.
TEST(IniFuzzEntry, RandomInputs)
{
    // "S", "s" and " S " fold to one name, as do "K" and "k", so generated lines often collide.
    // The empty name, "x=y" and "[z" are ones that CheckEntry() refuses as keys.
    const std::string_view names[] = {"S", "s", " S ", "Я", "я", "a b", "K", "k", "", "\xff", "x=y", "[z"};
    // The zero byte needs its explicit length: built from the bare literal, the view would be
    // empty.
    const std::string_view junk[] = {"=", ";", "#", "[", "]", " ", "\t", "\r", ",", "\"", "\xd0", std::string_view("\0", 1)};
    // The ending with two CRs exercises the loop in the constructor that strips every CR before a
    // line feed.
    const std::string_view endings[] = {"\n", "\r\n", "\r\r\n"};
    // The fixed seed gives the same inputs on each run of a build, so a failing round can be
    // repeated.
    std::mt19937 random(20240601);
    // A generic lambda, because the lists are arrays of different lengths and std::size needs the
    // array type itself.
    const auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    for (int round = 0; round < 5000; ++round) {
        // The third field starts with a junk piece, so it may carry a CR inside it, a quote or a
        // broken UTF-8 byte.
        std::string input = std::string(pick(names)) + "|" + std::string(pick(names)) + "|" + std::string(pick(junk)) +
                            std::string(pick(names)) + "\n";
        // Between 0 and 11 lines, so some rounds have no ini text at all after the first line.
        const int lines = static_cast<int>(random() % 12);
        for (int i = 0; i < lines; ++i) {
            switch (random() % 5) {
            case 0: input += "[" + std::string(pick(names)) + "]"; break;
            case 1: input += std::string(pick(names)) + "=" + std::string(pick(names)); break;
            case 2: input += std::string(pick(names)); break;
            case 3: input += std::string(pick(junk)) + std::string(pick(names)); break;
            default: break; // blank line
            }
            // The ending is drawn again for each line, so one input can mix LF and CR LF, and its
            // first line need not match the rest.
            input += pick(endings);
        }
        Fuzz(input);
    }
}

} // namespace
