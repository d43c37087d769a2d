/*
 * Covers the online check from the bottom up: which addresses count as online, the bounded address
 * history with its file, and the watcher that polls an address source and feeds that history. The
 * watcher gets a scripted source instead of the real network, so the sequence of addresses is
 * known. Its saved history is read back only after it has been destroyed.
 */
#include "platform/sys/online.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(IsOnlineAddress, NeitherEmptyNorLoopback)
{
    // Private ranges count as online too; only an empty address or loopback does not, and loopback
    // means all of 127.x.x.x, not just 127.0.0.1.
    for (const char* online : {"192.168.1.5", "10.0.0.1", "2001:db8::1", "fd00::2"})
        EXPECT_TRUE(sys::IsOnlineAddress(online)) << online;
    for (const char* offline : {"", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_FALSE(sys::IsOnlineAddress(offline)) << offline;
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("online-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(HistoryTest, KeepsTheNewest25AddressesOnePerLine)
{
    sys::AddressHistory history;
    for (int i = 1; i <= 30; ++i) {
        history.Add("10.0.0." + std::to_string(i));
        history.Add("10.0.0." + std::to_string(i)); // seen again: no new entry
        history.Add("127.0.0.1");
        history.Add("");
    }
    ASSERT_EQ(history.Entries().size(), 25u);
    EXPECT_EQ(history.Entries().front(), "10.0.0.6");
    EXPECT_EQ(history.Entries().back(), "10.0.0.30");

    const fs::path file = dir_ / "iphist.dat";
    ASSERT_TRUE(history.Save(file));
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "10.0.0.6");

    sys::AddressHistory loaded;
    loaded.Load(file);
    EXPECT_EQ(loaded.Entries(), history.Entries());
}

TEST_F(HistoryTest, LoadsWindowsLineEndsAndSkipsBlankLines)
{
    const fs::path file = dir_ / "iphist.dat";
    std::ofstream(file) << "1.2.3.4\r\n\r\n  5.6.7.8 \r\n";
    sys::AddressHistory history;
    history.Load(file);
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{"1.2.3.4", "5.6.7.8"}));
    // A missing file empties the list; the two entries loaded before must not survive.
    history.Load(dir_ / "missing");
    EXPECT_TRUE(history.Entries().empty());
}

TEST_F(HistoryTest, WatcherFollowsTheAddressAndSavesItsHistory)
{
    // Declared outside the inner block because the source holds a reference to it and must not
    // outlive it.
    std::atomic<int> polls{0};
    const auto source = [&polls] {
        const int n = ++polls;
        return n < 3 ? std::string() : n < 6 ? std::string("192.168.0.7") : std::string("192.168.0.8");
    };
    const fs::path file = dir_ / "iphist.dat";
    // An entry from an earlier run, to show that the watcher adds to the stored history and does
    // not start afresh.
    std::ofstream(file) << "10.1.1.1\n";
    {
        sys::OnlineWatcher watcher(file, source, std::chrono::milliseconds(5));
        EXPECT_FALSE(watcher.IsOnline()); // the first poll ran in the constructor
        // Waits about two seconds at the least before giving up; normally the sixth poll comes
        // after some 25 ms. On a timeout the checks below fail.
        for (int i = 0; i < 2000 && watcher.CurrentAddress() != "192.168.0.8"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(watcher.IsOnline());
        EXPECT_EQ(watcher.History(), (std::vector<std::string>{"10.1.1.1", "192.168.0.7", "192.168.0.8"}));
    }
    sys::AddressHistory saved;
    saved.Load(file);
    EXPECT_EQ(saved.Entries(), (std::vector<std::string>{"10.1.1.1", "192.168.0.7", "192.168.0.8"}));
}

} // namespace
