// The system helper: the filter modules of the program folder registered and
// unregistered, the region tool started for an optical drive of the drive table
// only, and the Windows-only questions. Rebooting goes to a fake machine only;
// a tmpfs mounted in this test's own namespace stands for a drive that is no
// optical one.
#include "corvista/decoder/filter/decoder_control.h"
#include "corvista/launcher/frame.h"
#include "corvista/launcher/system_helper.h"
#include "platform/com/client.h"
#include "platform/com/guid.h"
#include "platform/registry/registry.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Answers for the machine; asks the real one whether an unlisted mount is optical.
class FakeMachine : public vq::Machine {
public:
    fs::path folder;
    // Mount points that count as optical without asking the system. Drive() fills it, so a test
    // decides per drive which answer the helper gets.
    std::set<fs::path> opticalMounts;
    // What Reboot() answers. The counter rises whichever way it answers, so a refused reboot is
    // still seen as asked for.
    bool rebootAnswer = true;
    int reboots = 0;

    fs::path ProgramFolder() override { return folder; }
    bool Reboot() override
    {
        ++reboots;
        return rebootAnswer;
    }
    bool IsOpticalDrive(const fs::path& mountPoint) override
    {
        // A listed mount ends the question here; the real check runs only for a mount that is not
        // in the set, which is how the tmpfs of drive E gets a genuine answer.
        return opticalMounts.count(mountPoint) > 0 || vq::SystemMachine().IsOpticalDrive(mountPoint);
    }
};

// A file that cannot be read gives the same empty string as an empty one. The tests rely on this
// to see that a tool or module left no record.
std::string ReadText(const fs::path& path)
{
    return sys::ReadFileBytes(path).value_or("");
}

class SystemHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart; a folder left by an earlier run with the same
        // id is removed before use.
        root_ = fs::temp_directory_path() / ("system_helper_test_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        machine_.folder = root_ / "program";
        fs::create_directories(machine_.folder);
        ::setenv("NETTLEGARD_REGISTRY", (root_ / "registry").c_str(), 1);
        // The fake is installed by address and before the helper is made, so the helper never
        // works with the real machine's reboot.
        vq::UseMachine(&machine_);
        helper_ = reinterpret_cast<VQ_SystemHelper*>(vq::SystemHelper::Create());
        ASSERT_NE(helper_, nullptr);
    }
    void TearDown() override
    {
        VQ_Release(VQ_AS_OBJECT(helper_));
        // The fake is a member of the fixture and dies with it, so its address is withdrawn here,
        // after the helper that may use it has been released.
        vq::UseMachine(nullptr);
        ::unsetenv("NETTLEGARD_REGISTRY");
        fs::remove_all(root_);
    }

    void CopyModule(const fs::path& module, const char* name)
    {
        fs::copy_file(module, machine_.folder / name, fs::copy_options::overwrite_existing);
    }

    // A drive of the table with a DVD-Video volume whose names are in upper case.
    fs::path Drive(char letter, bool optical)
    {
        // Each letter gets its own folder, for example 'D' becomes "driveD" under root_, and that
        // path is stored in the table under the name "D".
        const fs::path mount = root_ / ("drive" + std::string(1, letter));
        fs::create_directories(mount / "VIDEO_TS");
        for (const char* name : {"VIDEO_TS.IFO", "VTS_01_0.IFO"})
            std::ofstream(mount / "VIDEO_TS" / name) << "DVDVIDEO-VMG";
        auto table = registry::Key::Open(registry::Hive::CurrentUser, vq::kDriveTableKey, true);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and so cannot
        // stand in a function that returns one.
        EXPECT_TRUE(table && table->SetString(std::string(1, letter), mount.string()));
        if (optical)
            machine_.opticalMounts.insert(mount);
        // The caller gets the mount path so that it can damage the volume afterwards.
        return mount;
    }

    // A region tool that writes its arguments beside it and ends with `exitCode`.
    void RegionTool(int exitCode)
    {
        const fs::path tool = machine_.folder / vq::kRegionTool;
        // The script prints $0 and then each argument on a line of its own into tool.args, which
        // lies in root_, one level above the program folder. The temporary stream closes at the
        // end of the statement; a script still open for writing could not be executed.
        std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" << (root_ / "tool.args").string()
                            << "\"\nexit " << exitCode << "\n";
        // This replaces the whole mode: the owner gets the execute bit that starting the script
        // needs, and group and others get nothing.
        fs::permissions(tool, fs::perms::owner_all);
    }
    // Empty when the tool has not run since the last ForgetToolRun(), because the script creates
    // the file.
    std::string ToolArguments() const { return ReadText(root_ / "tool.args"); }
    void ForgetToolRun() { fs::remove(root_ / "tool.args"); }

    bool ChangeRegion(char letter) { return helper_->ops->ChangeRegion(helper_, 0, letter) != 0; }

    fs::path root_;
    FakeMachine machine_;
    VQ_SystemHelper* helper_ = nullptr;
};

TEST_F(SystemHelperTest, RegistersAndUnregistersEachModuleOfTheProgramFolder)
{
    // The copies follow the helper's own list, but the expected text below spells out three names
    // in order, so a change to the list needs a change there too.
    for (const char* name : vq::kFilterModules)
        CopyModule(MARKER_MODULE, name);
    EXPECT_TRUE(helper_->ops->RegisterFilters(helper_));
    EXPECT_TRUE(helper_->ops->UnregisterFilters(helper_));
    // Every copy finds its own name through the loader and appends to one shared file, so the text
    // shows both which modules were called and in what order, across the two calls.
    EXPECT_EQ(ReadText(machine_.folder / "markers.txt"),
              "register CorvistaVideo.ax\nregister CorvistaAudio.ax\nregister CorvistaControl.ax\n"
              "unregister CorvistaVideo.ax\nunregister CorvistaAudio.ax\nunregister CorvistaControl.ax\n");

    // A module that is missing or does not load is skipped; the answer stays true.
    fs::remove(machine_.folder / "markers.txt");
    fs::remove(machine_.folder / "CorvistaVideo.ax");
    // The first module is now gone and the second is plain text that cannot be loaded. The third
    // must still be reached, so its marker proves that the walk goes on after either failure.
    std::ofstream(machine_.folder / "CorvistaAudio.ax") << "not a module";
    EXPECT_TRUE(helper_->ops->RegisterFilters(helper_));
    EXPECT_EQ(ReadText(machine_.folder / "markers.txt"), "register CorvistaControl.ax\n");
}

TEST_F(SystemHelperTest, RegistersTheVideoDecoderSoThatItsFilterCanBeMade)
{
    CopyModule(CORVISTA_VIDEO_MODULE, "CorvistaVideo.ax");
    const std::string clsid = "CLSID\\" + com::FormatGuid(corvista::CLSID_CorvistaVideoDecoder) + "\\InprocServer32";
    ASSERT_TRUE(helper_->ops->RegisterFilters(helper_));
    const auto key = registry::Key::Open(registry::Hive::ClassesRoot, clsid);
    ASSERT_TRUE(key);
    // The registered path must be that of the copy in the program folder, not the place the module
    // was copied from.
    EXPECT_EQ(key->GetString(""), (machine_.folder / "CorvistaVideo.ax").string());
    ASSERT_TRUE(helper_->ops->UnregisterFilters(helper_));
    EXPECT_FALSE(registry::Key::Open(registry::Hive::ClassesRoot, clsid));
}

TEST_F(SystemHelperTest, StartsTheRegionToolForAnOpticalDriveWithADvdVolume)
{
    Drive('D', true);
    RegionTool(0);
    EXPECT_TRUE(ChangeRegion('D'));
    // The first line is $0, the full path of the tool, and the second its only argument, the drive
    // letter.
    EXPECT_EQ(ToolArguments(), (machine_.folder / "Zonepick").string() + "\nD\n");

    // Without this the record of the first run would satisfy the check below even if the tool were
    // not started again.
    ForgetToolRun();
    RegionTool(1);
    // The tool did run, as the next check shows, so it is the exit code 1 that turns the answer to
    // false.
    EXPECT_FALSE(ChangeRegion('D'));
    EXPECT_EQ(ToolArguments(), (machine_.folder / "Zonepick").string() + "\nD\n");

    fs::remove(machine_.folder / "Zonepick");
    EXPECT_FALSE(ChangeRegion('D'));
}

TEST_F(SystemHelperTest, AnythingButAnOpticalDriveWithADvdVolumeStartsNothing)
{
    // A tool that would succeed is in place, so a false answer below comes from the drive and not
    // from a missing tool.
    RegionTool(0);
    // A mount that is no optical drive, asked of the system itself.
    const fs::path tmpfs = root_ / "driveE";
    fs::create_directories(tmpfs);
    // Mounted before Drive() writes the volume: a later mount would hide those files, and E would
    // then fail for want of a volume instead of for not being optical.
    ASSERT_EQ(::mount("tmpfs", tmpfs.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    Drive('E', false);
    // Optical drives without the volume's files.
    const fs::path noTitleSet = Drive('G', true);
    fs::remove(noTitleSet / "VIDEO_TS" / "VTS_01_0.IFO");
    const fs::path folderNotFile = Drive('H', true);
    fs::remove(folderNotFile / "VIDEO_TS" / "VIDEO_TS.IFO");
    // The name exists but is a folder, so a check for mere existence would accept this drive.
    fs::create_directory(folderNotFile / "VIDEO_TS" / "VIDEO_TS.IFO");
    // A relative mount point.
    Drive('J', true);
    // Only the table entry changes; the absolute path stays in opticalMounts and the volume stays
    // whole.
    registry::Key::Open(registry::Hive::CurrentUser, vq::kDriveTableKey)->SetString("J", "media/cdrom");

    // F never gets a Drive() call, and 'd' is refused although the other letters show that a
    // capital is looked up in the table.
    const struct {
        char letter;
        const char* why;
    } cases[] = {
        {'E', "not optical"}, {'F', "not in the table"}, {'G', "no title set"}, {'H', "a folder for a file"},
        {'J', "relative"},    {'d', "lower case"},       {'1', "a digit"},      {'\0', "none"},
        {';', "a sign"},      {'\xC4', "not ASCII"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ChangeRegion(c.letter)) << c.why;
        // The record is not cleared between cases, so a single wrong start would also fail every
        // case after it.
        EXPECT_EQ(ToolArguments(), "") << c.why;
    }
    // A mounted folder cannot be removed, so this must come before TearDown() deletes root_.
    ASSERT_EQ(::umount(tmpfs.c_str()), 0);
}

TEST_F(SystemHelperTest, RebootsThroughTheMachineAndAnswersTheWindowsQuestionsAsAnotherSystem)
{
    EXPECT_TRUE(helper_->ops->Reboot(helper_));
    machine_.rebootAnswer = false;
    EXPECT_FALSE(helper_->ops->Reboot(helper_));
    EXPECT_EQ(machine_.reboots, 2);

    // A start value other than 0 shows that the helper writes 0 even though it answers false.
    std::uint32_t osClass = 99;
    EXPECT_FALSE(helper_->ops->GetOsClass(helper_, &osClass));
    EXPECT_EQ(osClass, 0u);
    EXPECT_FALSE(helper_->ops->GetOsClass(helper_, nullptr));
    EXPECT_TRUE(helper_->ops->IsDmaEnabled(helper_));
    helper_->ops->EnableDma(helper_, 1);
    // SetUp() only names this folder and does not create it, so its absence shows that neither DMA
    // call stored anything.
    EXPECT_FALSE(fs::exists(root_ / "registry")); // nothing written
    EXPECT_EQ(helper_->ops->GetDirectXVersion(helper_), 0u);
}

TEST(SystemHelperClass, IsMadeByTheFrameOnceAtATime)
{
    VQ_StartFrame();
    VQ_Object* first = VQ_CreateObject(VQ_CLASS_SYSTEM_HELPER);
    VQ_Object* second = VQ_CreateObject(VQ_CLASS_SYSTEM_HELPER);
    ASSERT_NE(first, nullptr);
    // Both requests give the same object, yet each one is paired with its own release below.
    EXPECT_EQ(first, second);
    VQ_Release(second);
    VQ_Release(first);
}

} // namespace
