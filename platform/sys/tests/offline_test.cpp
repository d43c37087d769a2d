// Runs inside a private network namespace in which only loopback is up.
#include "platform/sys/online.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(Offline, OnlyLoopbackMeansOffline)
{
    EXPECT_EQ(sys::CurrentLocalAddress(), "");
    EXPECT_EQ(sys::LocalIPv4Addresses(), std::vector<std::string>{"127.0.0.1"});
    const auto history = std::filesystem::temp_directory_path() / ("iphist-" + std::to_string(::getpid()) + ".dat");
    {
        sys::OnlineWatcher watcher(history);
        EXPECT_FALSE(watcher.IsOnline());
        EXPECT_TRUE(watcher.History().empty());
    }
    std::filesystem::remove(history);
}

} // namespace
