/*
 * Runs the autostart check box against real desktop entries in a temporary configuration folder.
 * The fixture points XDG_CONFIG_HOME there, so the code under test leaves the user's own entries
 * alone. The fake box calls the apply handler whenever its tick changes, also when the
 * initialisation sets it. Arming therefore has to come after that first tick: the handler writes
 * nothing for an unarmed box.
 */
#include "farbeacon/autostart.h"

#include "farbeacon/util.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// A check box as the window has it: setting it by program runs its click handler, as a click does.
class FakeCheckBox : public farbeacon::CheckBox {
public:
    bool Checked() const override { return checked_; }
    void SetChecked(bool checked) override
    {
        if (checked == checked_)
            return;
        // The new state is stored before the handler runs, because the handler gets the box itself
        // and asks it for the state.
        checked_ = checked;
        farbeacon::ApplyAutostartCheck(*this);
    }
    bool Armed() const override { return armed_; }
    void Arm() override { armed_ = true; }

private:
    bool checked_ = false;
    bool armed_ = false;
};

class AutostartCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps runs side by side apart. The folder is removed but not created, so
        // a test can tell whether the code under test made it.
        dir_ = fs::temp_directory_path() / ("farbeacon-autostart-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved_ = old;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        // An unset variable and an empty one differ, so the variable is removed again when there
        // was nothing to save.
        saved_ ? ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir_);
    }

    fs::path Entry() const { return dir_ / "autostart" / "Farbeacon.desktop"; }

    fs::path dir_;
    std::optional<std::string> saved_;
};

TEST_F(AutostartCheckTest, TickingWritesTheEntryAndUntickingRemovesIt)
{
    FakeCheckBox box;
    farbeacon::InitAutostartCheck(box);
    EXPECT_FALSE(box.Checked());
    EXPECT_TRUE(box.Armed());
    EXPECT_FALSE(fs::exists(Entry()));

    box.SetChecked(true);
    EXPECT_TRUE(farbeacon::RunValueExists("Farbeacon"));
    EXPECT_EQ(sys::ReadFileBytes(Entry()), "[Desktop Entry]\nType=Application\nName=Farbeacon\nExec=\"" +
                                               farbeacon::ExePath() + "\" /AUTOSTART\nTerminal=false\n");

    box.SetChecked(false);
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_FALSE(farbeacon::RunValueExists("Farbeacon"));
}

TEST_F(AutostartCheckTest, AnEntryPointingElsewhereTicksTheBoxAndStaysAsItIs)
{
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Other\nExec=/opt/other/program\n";
    fs::create_directories(Entry().parent_path());
    ASSERT_TRUE(sys::AtomicWriteFile(Entry(), foreign));

    FakeCheckBox box;
    farbeacon::InitAutostartCheck(box);
    EXPECT_TRUE(box.Checked());
    EXPECT_TRUE(box.Armed());
    EXPECT_EQ(sys::ReadFileBytes(Entry()), foreign) << "starting up only reads the entry";
}

TEST_F(AutostartCheckTest, UnarmedBoxWritesNothing)
{
    FakeCheckBox box;
    box.SetChecked(true);
    // The tick above has already run the handler once; this direct call repeats it without a
    // change of state.
    farbeacon::ApplyAutostartCheck(box);
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_FALSE(fs::exists(dir_)) << "not even the folder is made";
}

} // namespace
