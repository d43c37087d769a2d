#include "ntg/ui/providers.h"

#include "ntg/engine/jobs/tests/job_test_support.h"
#include "platform/sys/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ntg::ParseProviderLine;
using ntg::RProvider;
using testing::ElementsAre;

TEST(SplitCommaText, Items)
{
    struct Case {
        std::string line;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"  a , b\t,c  ", {"a", "b", "c"}},
        {"My Mail,x", {"My", "Mail", "x"}},                  // a blank ends an unquoted item
        {"\"My Mail\",x", {"My Mail", "x"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},        // "" inside quotes
        {"\"open", {"open"}},                                // no closing quote: to the end
        {"\"a\"b,c", {"a", "b", "c"}},                       // text after the closing quote is an item
        {"a,", {"a", ""}},                                   // a comma at the very end
        {"a, ", {"a"}},                                      // ... but not before blanks
        {",,", {"", "", ""}},
        {"a,b\r", {"a", "b"}},
        {std::string("a,b\0,c", 6), {"a", "b"}},             // a NUL ends the line
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ntg::SplitCommaText(c.line), c.items) << c.line;
}

TEST(ParseProviderLine, SixItemsMakeAProvider)
{
    struct Case {
        std::string line;
        std::optional<RProvider> provider;
    };
    const Case cases[] = {
        {"\"My Mail\",pop.my.example,110,pop3,smtp.my.example,25",
         RProvider{"My Mail", "pop.my.example", "110", "POP3", "smtp.my.example", "25"}},
        {"My Mail,pop.my.example,110,pop3,smtp.my.example,25", std::nullopt}, // seven items
        {"Web,,,qex,,", RProvider{"Web", "", "", "QEX", "", ""}},
        {"Web,,,qex,, ", std::nullopt},
        {"Mx,in.example,995,Imap,out.example,465\r", RProvider{"Mx", "in.example", "995", "IMAP", "out.example", "465"}},
        {"#Name_Provider,Receive_Server,Receive_Port,Receive_Protocol", std::nullopt},
        {"", std::nullopt},
        {"a,b,c,d,e,f,g", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseProviderLine(c.line), c.provider) << c.line;
}

TEST(ProviderPort, OnlyWholeNumbersInRange)
{
    EXPECT_EQ(ntg::ProviderPort("110"), 110);
    EXPECT_EQ(ntg::ProviderPort(" 995 "), 995);
    EXPECT_EQ(ntg::ProviderPort("65535"), 65535);
    for (const char* bad : {"", "0", "65536", "-25", "25a", "abc", "1e3", "99999999999"})
        EXPECT_EQ(ntg::ProviderPort(bad), std::nullopt) << bad;
}

class LoadProvidersTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& bytes) { std::ofstream(folder.path() / name) << bytes; }

    ntg::jobtest::TempFolder folder;
};

TEST_F(LoadProvidersTest, AMissingFileIsCreatedWithTheHeaderLine)
{
    const ntg::ProviderList list = ntg::LoadProviders(folder.path());
    EXPECT_EQ(sys::ReadFileBytes(folder.path() / "providers.txt"),
              "#Name_Provider,Receive_Server,Receive_Port,Receive_Protocol,SMTP_Server,SMTP_Port"
              "(Receive_Protocol={POP3,IMAP,HOTMAIL,Qex})\n");
    EXPECT_TRUE(list.providers.empty());
    EXPECT_THAT(list.names, ElementsAre("Custom")) << "a fresh installation can still go on";
}

TEST_F(LoadProvidersTest, ReadsEveryProviderLineAfterTheFirst)
{
    Write("Providers.TXT", "\"Skipped\",a,1,POP3,b,2\r\n"
                           "\"My Mail\",pop.my.example,110,pop3,smtp.my.example,25\r\n"
                           "\r\n"
                           "#another comment\r\n"
                           "Other,in.example,993,imap,out.example,587");
    const ntg::ProviderList list = ntg::LoadProviders(folder.path());
    EXPECT_THAT(list.providers,
                ElementsAre(RProvider{"My Mail", "pop.my.example", "110", "POP3", "smtp.my.example", "25"},
                            RProvider{"Other", "in.example", "993", "IMAP", "out.example", "587"}));
    EXPECT_THAT(list.names, ElementsAre("My Mail", "Other", "Custom"));
    EXPECT_FALSE(fs::exists(folder.path() / "providers.txt")) << "the file found without regard to case is used";
}

TEST_F(LoadProvidersTest, ReadsWindows1251WhenNotUtf8)
{
    Write("providers.txt", "#\n\"\xCF\xEE\xF7\xF2\xE0\",pop.example,110,POP3,smtp.example,25\n");
    EXPECT_THAT(ntg::LoadProviders(folder.path()).names, ElementsAre("Почта", "Custom"));
}

TEST_F(LoadProvidersTest, AnUnreadableFileGivesTheBuiltInNames)
{
    fs::create_directory(folder.path() / "providers.txt");
    const ntg::ProviderList list = ntg::LoadProviders(folder.path());
    EXPECT_TRUE(list.providers.empty());
    EXPECT_THAT(list.names, ElementsAre("Puretec", "Qex", "Hotmail", "GMX", "FreeNet", "Custom"));
}

} // namespace
