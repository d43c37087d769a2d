/*
 * Tests the phonebook that works through the nmcli program, from splitting its terse output to
 * listing, dialling and hanging up. A shell script stands in for nmcli, and the phonebook runs it
 * by its full path. The script remembers a dialled connection in a file, so later calls within one
 * test see the effect of earlier ones, and the order of the calls matters.
 */
#include "platform/sys/phonebook.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

TEST(NmcliTerseLine, SplitsAtUnescapedColons)
{
    EXPECT_EQ(sys::NmcliPhonebook::SplitTerseLine("Home:ppp"), (Names{"Home", "ppp"}));
    EXPECT_EQ(sys::NmcliPhonebook::SplitTerseLine("Work\\:VPN:vpn"), (Names{"Work:VPN", "vpn"}));
    // The line is a\\b: once the C++ escapes are resolved. The doubled backslash yields one, and
    // the colon at the end opens a last, empty field. An empty line likewise gives one empty
    // field, not none.
    EXPECT_EQ(sys::NmcliPhonebook::SplitTerseLine("a\\\\b:"), (Names{"a\\b", ""}));
    EXPECT_EQ(sys::NmcliPhonebook::SplitTerseLine(""), (Names{""}));
}

// NetworkManager cannot run here; a script answers the way nmcli does and keeps
// the active connections in a file beside it.
class NmcliPhonebookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("nmcli-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const fs::path script = dir_ / "nmcli";
        // The script compares all arguments joined by blanks, so a changed option or order in the
        // class ends in "unexpected arguments" and exit code 2. The pattern for Home must stay
        // ahead of the general "connection up id" one, because the shell takes the first match.
        // Its printf turns the doubled backslash into one, so the phonebook reads Work\:VPN, as
        // nmcli would escape it.
        std::ofstream(script) << R"(#!/bin/sh
state="$(dirname "$0")/active"
case "$*" in
"--terse --fields NAME,TYPE connection show") printf 'Home:ppp\nWork\\:VPN:vpn\nlo:loopback\nOffice LAN:802-3-ethernet\n' ;;
"--terse --fields NAME,TYPE connection show --active") printf 'lo:loopback\nOffice LAN:802-3-ethernet\n'; cat "$state" 2>/dev/null || true ;;
"connection up id Home") printf 'Home:ppp\n' >> "$state"; echo "Connection successfully activated" ;;
"connection up id "*) echo "Error: Connection activation failed." >&2; exit 4 ;;
"connection down id Home") rm -f "$state" ;;
*) echo "Error: unexpected arguments: $*" >&2; exit 2 ;;
esac
)";
        // The script cannot be started without the execute permission.
        fs::permissions(script, fs::perms::owner_all);
        phonebook_ = std::make_unique<sys::NmcliPhonebook>(script.string());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::unique_ptr<sys::NmcliPhonebook> phonebook_;
};

TEST_F(NmcliPhonebookTest, ListsConnectionsButNotLoopback)
{
    // The order is that of the output; lo is left out, and Work:VPN has lost its escape.
    EXPECT_EQ(phonebook_->Entries(), (Names{"Home", "Work:VPN", "Office LAN"}));
}

TEST_F(NmcliPhonebookTest, DialsAndHangsUpByNameWithoutRegardToCase)
{
    using R = sys::Phonebook::DialResult;
    std::string error;
    // The script knows only the exact spelling "Home", so "home" succeeds only if the phonebook
    // passes on the listed name. Dialling adds Home to the state file, which makes the next call
    // report AlreadyUp until HangUp deletes the file.
    EXPECT_EQ(phonebook_->Dial("home", &error), R::BroughtUp) << error;
    EXPECT_EQ(phonebook_->Dial("Home", &error), R::AlreadyUp);
    EXPECT_TRUE(phonebook_->HangUp("HOME", &error)) << error;
    EXPECT_EQ(phonebook_->Dial("Home", &error), R::BroughtUp);
    // A connection that was up before is reported so, to be left alone.
    EXPECT_EQ(phonebook_->Dial("office lan", &error), R::AlreadyUp);
}

TEST_F(NmcliPhonebookTest, FailuresCarryTheReason)
{
    using R = sys::Phonebook::DialResult;
    std::string error;
    EXPECT_EQ(phonebook_->Dial("Work:VPN", &error), R::Failed);
    // This text comes from the script's error output, next to exit code 4.
    EXPECT_NE(error.find("activation failed"), std::string::npos) << error;
    EXPECT_EQ(phonebook_->Dial("Nowhere", &error), R::Failed);
    // The script's own failure message names no connection, so the name has to come from the
    // phonebook.
    EXPECT_NE(error.find("Nowhere"), std::string::npos) << error;
    EXPECT_FALSE(phonebook_->HangUp("Nowhere", &error));
}

TEST(NmcliPhonebook, WithoutTheProgramThereIsNoPhonebook)
{
    sys::NmcliPhonebook missing("/nonexistent/nmcli");
    // No value at all, which a caller can tell from a phonebook that is merely empty.
    EXPECT_FALSE(missing.Entries());
    EXPECT_EQ(missing.Dial("Home"), sys::Phonebook::DialResult::Failed);
}

} // namespace
