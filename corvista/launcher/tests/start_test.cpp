// The launcher's start as a user meets it: a first start runs the user
// interface package in order, a second start hands its command line over and
// ends, and start-up errors are shown once.
#include "corvista/launcher/program_start.h"
#include "corvista/launcher/tests/program_folder.h"
#include "platform/sys/endpoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr const char* kLauncher = "corvista";
constexpr const char* kInstanceEndpoint = "corvista-instance";

// A program run on a thread of its own.
class Running {
public:
    // The folder is held by reference and used on the other thread, so it must outlive this
    // object.
    Running(const corvista_test::ProgramFolder& folder, std::vector<std::string> arguments)
        : thread_([this, &folder, arguments] { result_ = folder.Run(kLauncher, arguments); })
    {
    }
    // A failed ASSERT can leave a test before Wait is called; destroying a thread that was not
    // joined would end the whole test program.
    ~Running()
    {
        if (thread_.joinable())
            thread_.join();
    }
    // Call this at most once, since joining a second time throws. The join also makes result_
    // ready to read.
    std::optional<sys::ProgramResult> Wait()
    {
        thread_.join();
        return result_;
    }

private:
    // Declared before thread_ so that it is constructed before the thread starts and can write to
    // it.
    std::optional<sys::ProgramResult> result_;
    std::thread thread_;
};

class StartTest : public ::testing::Test {
protected:
    void SetUp() override { folder_.Copy(CORVISTA_PROGRAM, kLauncher); }

    // Runs a start to its end; the message boxes it showed.
    std::vector<std::string> Start(const std::vector<std::string>& arguments = {})
    {
        // Only boxes of this start are returned. The packages' record is not cleared, so a test
        // with several starts has to remove it itself where old lines would matter.
        fs::remove(folder_.MessagesPath());
        const auto result = folder_.Run(kLauncher, arguments);
        EXPECT_TRUE(result);
        // The placeholder makes the list non-empty, so callers that expect no boxes fail as well.
        if (!result)
            return {"(did not run)"};
        // The launcher is expected to exit with 0 even when it showed a start-up error.
        EXPECT_EQ(result->exitCode, 0) << result->errors;
        return folder_.Messages();
    }

    static std::vector<std::string> Lines(const fs::path& file)
    {
        std::vector<std::string> lines;
        std::ifstream stream(file);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    // The text goes into the JSON as it is, so it must not contain characters that JSON escapes.
    static std::string ErrorBox(const char* text)
    {
        return std::string("{\"caption\":\"Corvista\",\"kind\":\"error\",\"text\":\"") + text + "\"}";
    }

    corvista_test::ProgramFolder folder_;
};

// ElementsAre allows no further lines, so this also proves that a second start records no
// "Startup" and creates no MainUi.
const auto kSecondStart = ElementsAre(HasSubstr("\"AppInstance\",\"call\":\"Init\""),
                                      HasSubstr("\"IsFirstInstance\",\"result\":false"),
                                      HasSubstr("\"FindFirstInstance\",\"found\":true"),
                                      HasSubstr("\"EndSecondInstance\""), HasSubstr("\"AppInstance\",\"call\":\"Destroy\""));

TEST_F(StartTest, ASecondStartHandsItsCommandLineToTheFirstAndEnds)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> received;
    };
    // With arguments the first instance receives message 74 with the joined line and a closing
    // NUL, then 1345; without them just 1345. In the last case the space forces quotes, and the
    // backslash before the closing quote is doubled. JSON then escapes each backslash and quote
    // again, so those two backslashes and the quote appear as four backslashes and \".
    const Case cases[] = {
        {{"args"}, {"\"message\":74,\"wParam\":0,\"lParam\":0,\"data\":\"args\\u0000\"",
                    "\"message\":1345,\"wParam\":0,\"lParam\":0,\"data\":\"\""}},
        {{}, {"\"message\":1345,\"wParam\":0,\"lParam\":0,\"data\":\"\""}},
        {{"D:\\Movie Folder\\", "-x"},
         {"\"data\":\"\\\"D:\\\\Movie Folder\\\\\\\\\\\" -x\\u0000\"", "\"message\":1345"}},
    };
    folder_.AddPackage("vqtest_appinstance");
    folder_.AddPackage("vqtest_mainui");
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // Each instance gets its own record, because lines of both in one file could not be told
        // apart.
        const fs::path firstRecord = folder_.Root() / "first.jsonl";
        const fs::path secondRecord = folder_.Root() / "second.jsonl";
        fs::remove(firstRecord);
        fs::remove(secondRecord);
        ::setenv("VQ_TEST_RECORD", firstRecord.c_str(), 1);
        // The first instance stays in its scenario until message 1345 is in its record, so it is
        // still there when the second start looks for it.
        folder_.SetScenario("wait-record 20000 \"message\":1345\n");
        Running first(folder_, {});
        // Besides waiting for the server, this guards the environment: the record variable may
        // change only once the first program has started with its own value.
        ASSERT_TRUE(corvista_test::WaitForEndpoint(kInstanceEndpoint, 10s));

        ::setenv("VQ_TEST_RECORD", secondRecord.c_str(), 1);
        EXPECT_TRUE(Start(c.arguments).empty());
        EXPECT_THAT(Lines(secondRecord), kSecondStart) << "no language file, no user interface";

        const auto firstResult = first.Wait();
        ASSERT_TRUE(firstResult);
        EXPECT_EQ(firstResult->exitCode, 0);
        std::vector<std::string> received;
        for (const auto& line : Lines(firstRecord))
            if (line.find("\"Received\"") != std::string::npos)
                received.push_back(line);
        // The sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(received.size(), c.received.size());
        for (std::size_t i = 0; i < received.size(); ++i)
            EXPECT_THAT(received[i], HasSubstr(c.received[i]));
        EXPECT_THAT(Lines(firstRecord), ::testing::Contains(HasSubstr("\"wait-record\",\"found\":true")));
    }
}

TEST_F(StartTest, AHungFirstInstanceHoldsASecondStartNoLongerThanTheBound)
{
    folder_.AddPackage("vqtest_appinstance");
    const auto hung = sys::EndpointServer::Open(kInstanceEndpoint); // holds the name, never answers
    ASSERT_TRUE(hung);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Start({"args"}).empty());
    // The bound lies well below the 30 seconds after which Run gives up, so a launcher that waits
    // for an answer without limit fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);
    EXPECT_THAT(folder_.Record(), kSecondStart);
}

TEST_F(StartTest, AFirstStartRunsTheUserInterfaceAndEndsInOrder)
{
    folder_.AddPackage("vqtest_appinstance");
    folder_.AddPackage("vqtest_mainui");
    EXPECT_TRUE(Start({"ignored", "by a first start"}).empty());
    const auto record = folder_.Record();
    // Must stop the test on a wrong count, because record[3], the MainUi "Create" line, is read
    // next.
    ASSERT_EQ(record.size(), 10u) << ::testing::PrintToString(record);
    const auto created = record[3];
    // Skips the nine characters of "handle": and keeps the rest of the line. From a line ending in
    // "handle":42} this takes 42}, and the closing brace keeps 420 from matching.
    const std::string handle = created.substr(created.find("\"handle\":") + 9);
    EXPECT_THAT(record, ElementsAre(HasSubstr("\"AppInstance\",\"call\":\"Init\""),
                                    HasSubstr("\"IsFirstInstance\",\"result\":true"), HasSubstr("\"Startup\""),
                                    HasSubstr("\"MainUi\",\"call\":\"Create\",\"icon\":true"),
                                    HasSubstr("\"SetMainHandle\",\"handle\":" + handle),
                                    HasSubstr("\"MainUi\",\"call\":\"Run\""), HasSubstr("\"RunEnd\""),
                                    HasSubstr("\"MainUi\",\"call\":\"Destroy\""), HasSubstr("\"Shutdown\""),
                                    HasSubstr("\"AppInstance\",\"call\":\"Destroy\"")));
}

TEST_F(StartTest, StartUpErrorsAreShownOnceAndTheStartStillEndsInOrder)
{
    // With no packages in the folder the start fails at its first step, and nothing can write a
    // record.
    EXPECT_THAT(Start(), ElementsAre(ErrorBox("Can not init appinstance engine... exit now...")));
    EXPECT_TRUE(folder_.Record().empty());

    folder_.AddPackage("vqtest_appinstance");
    EXPECT_THAT(Start(), ElementsAre(ErrorBox("Can not create MUI instance... exit now...")));
    // The missing user interface is noticed after "Startup", so "Shutdown" and "Destroy" must
    // still follow. The first start left no lines, so these all come from the second.
    EXPECT_THAT(folder_.Record(),
                ElementsAre(HasSubstr("\"Init\""), HasSubstr("\"IsFirstInstance\",\"result\":true"),
                            HasSubstr("\"Startup\""), HasSubstr("\"Shutdown\""), HasSubstr("\"Destroy\"")));
}

TEST_F(StartTest, TheLanguageFileOfTheProgramFolderIsLoadedAndAMissingOneLeavesTheEnglishTexts)
{
    folder_.AddPackage("vqtest_appinstance");
    folder_.AddPackage("vqtest_mainui");
    folder_.SetScenario("apply-language\ntexts\n");

    EXPECT_TRUE(Start().empty());
    EXPECT_THAT(folder_.RecordLines("STR_050675"), ElementsAre(HasSubstr("\"text\":\"Error\"")));
    // Looking for a language file must not create its folder.
    EXPECT_FALSE(fs::exists(folder_.Dir() / "Languages"));

    // Without this, lines of the first start could be counted with those of the second.
    fs::remove(folder_.RecordPath());
    fs::create_directory(folder_.Dir() / "Languages");
    // Translates one key only, so the check of STR_070B99 shows that a text without an entry keeps
    // its default.
    std::ofstream(folder_.Dir() / "Languages" / "English.ini") << "[Strings]\nSTR_050675=Fehler\n";
    EXPECT_TRUE(Start().empty());
    EXPECT_THAT(folder_.RecordLines("STR_050675"), ElementsAre(HasSubstr("\"text\":\"Fehler\"")));
    EXPECT_THAT(folder_.RecordLines("STR_070B99"), ElementsAre(HasSubstr("\"text\":\"Warning\"")));
}

TEST(CommandLine, ArgumentsAreJoinedSoThatTheySplitBackTheSame)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case cases[] = {
        {{}, ""},
        {{"args"}, "args"},
        {{"a", "b"}, "a b"},
        {{"two words"}, "\"two words\""},
        {{"tab\there"}, "\"tab\there\""},
        {{""}, "\"\""},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"C:\\path\\"}, "C:\\path\\"},
        {{"C:\\my path\\"}, "\"C:\\my path\\\\\""},
        {{"a\\\"b"}, "\"a\\\\\\\"b\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vq::JoinCommandLine(c.arguments), c.line) << ::testing::PrintToString(c.arguments);
}

} // namespace
