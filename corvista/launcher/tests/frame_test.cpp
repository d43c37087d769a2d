// The framework as a program meets it: a copy of the probe in a program folder
// with chosen packages, started, asked and stopped.
#include "corvista/launcher/frame.h"
#include "corvista/launcher/tests/program_folder.h"
#include "platform/sys/endpoint.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr const char* kProbe = "corvista_frame_probe";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, std::string_view prefix)
{
    std::vector<std::string> matching;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            matching.push_back(line);
    return matching;
}

const std::vector<std::string> kLauncherClasses = {
    "class 29982895 80000000 1", "class 26653318 80000000 1", "class 6172136 80000000 1",
    "class 23795864 80000000 1", "class 6172130 80000000 1",  "class 2197741 80000000 1",
    "class 5739735 80000000 1",
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { folder_.Copy(CORVISTA_FRAME_PROBE, kProbe); }

    std::vector<std::string> Probe(const std::vector<std::string>& commands)
    {
        const auto result = folder_.Run(kProbe, commands);
        EXPECT_TRUE(result);
        if (!result)
            return {};
        EXPECT_EQ(result->exitCode, 0) << result->errors;
        return Lines(result->output);
    }

    corvista_test::ProgramFolder folder_;
};

TEST_F(FrameTest, AFolderWithoutPackagesHasTheSevenLauncherClassesOnly)
{
    const auto lines = Probe({"start", "classes", "create", "5739735", "create", "2197741", "create", "6172130",
                              "create", "23754277", "folder", "stop"});
    EXPECT_EQ(Starting(lines, "class "), kLauncherClasses);
    EXPECT_THAT(Starting(lines, "create "), ElementsAre("create 5739735 yes", "create 2197741 yes",
                                                        "create 6172130 no", "create 23754277 no"));
    EXPECT_THAT(Starting(lines, "folder "), ElementsAre("folder " + fs::canonical(folder_.Dir()).string()));
}

TEST_F(FrameTest, PackagesAreLoadedConnectedAndUnloadedAfterTheirShutdownHooks)
{
    folder_.AddPackage("vqtest_frame");
    folder_.AddPackage("vqtest_noentry");
    std::ofstream(folder_.Dir() / "notalibrary.so") << "not a library\n";
    fs::create_directory(folder_.Dir() / "folder.so");

    const auto lines = Probe({"start", "classes", "create", "7001", "create", "7002", "create", "7003", "create",
                              "7004", "loaded", "vqtest_noentry.so", "loaded", "vqtest_frame.so", "strings", "stop",
                              "loaded", "vqtest_frame.so"});

    std::vector<std::string> chain = {"class 7001 90000000 1", "class 7002 80000000 1"};
    chain.insert(chain.end(), kLauncherClasses.begin(), kLauncherClasses.end());
    chain.insert(chain.end(), {"class 7003 00000005 0", "class 7004 00000000 1"});
    EXPECT_EQ(Starting(lines, "class "), chain);
    EXPECT_THAT(Starting(lines, "create "),
                ElementsAre("create 7001 yes", "create 7002 yes", "create 7003 no", "create 7004 no"));
    EXPECT_THAT(Starting(lines, "loaded "), ElementsAre("loaded vqtest_noentry.so no", "loaded vqtest_frame.so yes",
                                                        "loaded vqtest_frame.so no"));

    const auto strings = Starting(lines, "string ");
    ASSERT_EQ(strings.size(), 13u);
    EXPECT_THAT(strings[0], HasSubstr(" Package first"));
    EXPECT_THAT(strings[1], HasSubstr(" Package second"));
    EXPECT_EQ(strings[2], "string STR_050675 Error");
    EXPECT_EQ(strings[3], "string STR_070B99 Warning");

    const std::string folder = fs::canonical(folder_.Dir()).string();
    EXPECT_THAT(folder_.Record(),
                ElementsAre("{\"object\":\"FramePackage\",\"call\":\"Connect\",\"folder\":\"" + folder + "\"}",
                            HasSubstr("\"class\":7004"), HasSubstr("\"class\":7003"), HasSubstr("\"class\":7002"),
                            HasSubstr("\"class\":7001"), HasSubstr("\"Unloaded\"")));
}

TEST_F(FrameTest, PackagesOthersMayHaveChangedAreNotLoaded)
{
    struct Case {
        const char* what;
        bool packageWritable;
        bool folderWritable;
        const char* trace;
    };
    const Case cases[] = {
        {"group-writable package", true, false, "not loaded: others may write it"},
        {"group-writable folder", false, true, "no packages loaded from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        corvista_test::ProgramFolder folder;
        folder.Copy(CORVISTA_FRAME_PROBE, kProbe);
        const fs::path package = folder.AddPackage("vqtest_frame");
        if (c.packageWritable)
            fs::permissions(package, fs::perms::group_write, fs::perm_options::add);
        if (c.folderWritable)
            fs::permissions(folder.Dir(), fs::perms::group_write, fs::perm_options::add);

        corvista_test::TraceListener listener({"--count", "1", "--timeout", "20"});
        ASSERT_TRUE(listener.Ready());
        const auto result = folder.Run(kProbe, {"start", "create", "7001", "loaded", "vqtest_frame.so"});
        ASSERT_TRUE(result);
        EXPECT_THAT(Lines(result->output), ElementsAre("start 1", "create 7001 no", "loaded vqtest_frame.so no"));
        EXPECT_THAT(listener.Output().value_or(""), HasSubstr(c.trace));
        EXPECT_TRUE(folder.Record().empty());
    }
}

TEST_F(FrameTest, TraceTextIsCutTo4095BytesAndSentWithItsTerminator)
{
    corvista_test::TraceListener listener({"--raw", "--count", "2", "--timeout", "20"});
    ASSERT_TRUE(listener.Ready());
    const auto lines = Probe({"start", "trace-fill", "5000", "trace-fill", "3"});
    EXPECT_THAT(lines, ElementsAre("start 1", "trace 4095", "trace 3"));
    const auto output = listener.Output();
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, std::string(4095, 'x') + '\0' + "xxx" + '\0');
}

TEST_F(FrameTest, WithoutAListenerTraceCostsNothingAndAnswers0)
{
    EXPECT_THAT(Probe({"start", "trace-fill", "10"}), ElementsAre("start 1", "trace 0"));
}

TEST_F(FrameTest, AHungListenerCostsOneBoundedWaitAndIsThenGivenUp)
{
    const auto hung = sys::EndpointServer::Open(vq::kTraceEndpoint); // never answers
    ASSERT_TRUE(hung);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(Probe({"start", "trace-fill", "5", "trace-fill", "5"}), ElementsAre("start 1", "trace 0", "trace 0"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);
}

TEST_F(FrameTest, StartAfterStopDoesNothing)
{
    folder_.AddPackage("vqtest_frame");
    const auto lines = Probe({"start", "stop", "start", "classes", "create", "5739735", "create", "7001", "loaded",
                              "vqtest_frame.so"});
    EXPECT_THAT(lines, ElementsAre("start 1", "stop", "start 1", "create 5739735 no", "create 7001 no",
                                   "loaded vqtest_frame.so no"));
    EXPECT_EQ(folder_.RecordLines("\"Connect\"").size(), 1u);
}

} // namespace
