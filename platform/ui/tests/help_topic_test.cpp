// Help pages out of a real compiled help file, made by chmcmd for the test;
// the desktop's browser is replaced by a recorder.
#include "platform/ui/help_topic.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string, so a page that was not taken out fails the
// text comparison instead of throwing.
std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// An ofstream does not create directories, so the parents, such as source/sub, are made first. The
// temporary stream closes at the end of its statement, which puts the text on disk before chmcmd
// reads it.
void WriteFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The link is relative: it works only when the other page lies in a sub directory next to this
// one.
const std::string kManual = "<html><body><h1>Anleitung</h1><a href=\"sub/Optionen.html\">Optionen</a></body></html>\n";
const std::string kOptions = "<html><body><p>Optionen</p></body></html>\n";

class HelpTopic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/help-topic-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const std::filesystem::path source = dir_ / "source";
        WriteFile(source / "Bedienungsanleitung.html", kManual);
        WriteFile(source / "sub" / "Optionen.html", kOptions);
        WriteFile(source / "PK_Hilfe.hhp", "[OPTIONS]\nCompiled file=PK_Hilfe.chm\nDefault topic=Bedienungsanleitung.html\n"
                                           "Title=Hilfe\n\n[FILES]\nBedienungsanleitung.html\nsub/Optionen.html\n");
        // The project lists its pages relative to its own directory, hence the cd. Output is
        // discarded, which leaves the exit status as the sign of failure.
        const std::string command = "cd '" + source.string() + "' && chmcmd --no-html-scan PK_Hilfe.hhp >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "chmcmd (package fp-utils) failed";
        helpFile_ = source / "PK_Hilfe.chm";
        ASSERT_TRUE(std::filesystem::exists(helpFile_));
        ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        // The recorder reads opens_ at the time of the call, so a test can set it to false after
        // SetUp and make the opening fail.
        previous_ = ui::SetHelpPageOpener([this](const QUrl& page) {
            opened_.push_back(page);
            return opens_;
        });
    }
    void TearDown() override
    {
        // The recorder holds a pointer to this fixture, so the former opener goes back before the
        // fixture is destroyed.
        ui::SetHelpPageOpener(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path dir_;
    std::filesystem::path helpFile_;
    std::vector<QUrl> opened_;
    bool opens_ = true;
    ui::HelpPageOpener previous_;
};

TEST_F(HelpTopic, OpensTheTopicsPageTakenOutIntoAPrivateCache)
{
    struct Case {
        std::string topic;
        std::string text;
    };
    // Topics come without ".html". The empty topic must give the project's default topic, here the
    // manual. Clearing opened_ in each round makes the size check count one call.
    for (const Case& c : {Case{"Bedienungsanleitung", kManual}, Case{"sub/Optionen", kOptions}, Case{"", kManual}}) {
        opened_.clear();
        std::string error;
        ASSERT_TRUE(ui::OpenHelpTopic(helpFile_, c.topic, &error)) << c.topic << ": " << error;
        ASSERT_EQ(opened_.size(), 1u);
        ASSERT_TRUE(opened_[0].isLocalFile());
        const std::filesystem::path page = opened_[0].toLocalFile().toStdString();
        EXPECT_EQ(ReadFile(page), c.text) << c.topic;
    }
    // The manual's link leads to the other page, taken out beside it.
    const std::filesystem::path manual = opened_[0].toLocalFile().toStdString();
    // opened_ now holds just the last round's page, the one for the empty topic, so its directory
    // is the root of the pages taken out.
    EXPECT_EQ(ReadFile(manual.parent_path() / "sub" / "Optionen.html"), kOptions);
    struct stat info {};
    ASSERT_EQ(::stat(manual.parent_path().c_str(), &info), 0);
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HelpTopic, MissingFileOrTopicIsNamedAndNothingOpens)
{
    struct Case {
        std::filesystem::path file;
        std::string topic;
        std::string named;
    };
    const std::filesystem::path missing = dir_ / "Fehlt.chm";
    const std::filesystem::path notChm = dir_ / "source" / "Bedienungsanleitung.html";
    // In turn: no such file, a topic the file lacks, a topic that climbs above the root, and an
    // existing file that is plain HTML. A bad file must be named by its path, a bad topic by the
    // topic as passed.
    for (const Case& c : {Case{missing, "Bedienungsanleitung", missing.string()},
                          Case{helpFile_, "Inhalt", "Inhalt"},
                          Case{helpFile_, "../Bedienungsanleitung", "../Bedienungsanleitung"},
                          Case{notChm, "Bedienungsanleitung", notChm.string()}}) {
        std::string error;
        EXPECT_FALSE(ui::OpenHelpTopic(c.file, c.topic, &error)) << c.topic;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
    EXPECT_TRUE(opened_.empty());
}

TEST_F(HelpTopic, APageTheDesktopCannotOpenIsAnError)
{
    opens_ = false;
    std::string error;
    EXPECT_FALSE(ui::OpenHelpTopic(helpFile_, "Bedienungsanleitung", &error));
    // The error must name the page with its suffix; repeating the topic as passed would not
    // satisfy this.
    EXPECT_NE(error.find("Bedienungsanleitung.html"), std::string::npos) << error;
}

} // namespace
