// The downloader against real servers on loopback (Python's http.server and
// pyftpdlib, in this test's own network namespace): the callback's events,
// failures reported once, and downloads that keep to their own URL and callback
// when the object starts again or goes away.
#include "corvista/launcher/downloader.h"
#include "corvista/launcher/frame.h"
#include "tests/peers/ftp.h"
#include "tests/peers/http_server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What one callback heard: events in order ("2", "3:<length>", "4", "1") and the data.
struct Heard {
    std::mutex mutex;
    std::vector<std::string> events;
    std::string data;

    void Clear()
    {
        const std::lock_guard lock(mutex);
        events.clear();
        data.clear();
    }
    // The events with the data events summed up: "3:<total>", and whether each was at most 32,768 bytes.
    std::vector<std::string> Summary()
    {
        const std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const std::string& event : events) {
            if (event.starts_with("3:") && !out.empty() && out.back().starts_with("3:")) {
                out.back() = "3:" + std::to_string(std::stoul(out.back().substr(2)) + std::stoul(event.substr(2)));
            } else {
                out.push_back(event);
            }
        }
        return out;
    }
    std::size_t LargestPiece()
    {
        const std::lock_guard lock(mutex);
        std::size_t largest = 0;
        for (const std::string& event : events)
            if (event.starts_with("3:"))
                largest = std::max<std::size_t>(largest, std::stoul(event.substr(2)));
        return largest;
    }
};

Heard heard[2];

// The package's callbacks: plain functions, one per record.
template <int N>
std::int32_t Callback(std::uint32_t event, const std::uint8_t* data, std::uint32_t length)
{
    const std::lock_guard lock(heard[N].mutex);
    if (event == VQ_DOWNLOAD_DATA) {
        heard[N].events.push_back("3:" + std::to_string(length));
        heard[N].data.append(reinterpret_cast<const char*>(data), length);
    } else {
        heard[N].events.push_back(std::to_string(event) + (data || length ? " with data" : ""));
    }
    return 0;
}

std::string Bytes(std::size_t size, unsigned seed)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 131 + seed) ^ (i >> 9));
    return out;
}

class DownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
            ::unsetenv(name);
    }
    void SetUp() override
    {
        for (Heard& h : heard)
            h.Clear();
        downloader_ = reinterpret_cast<VQ_Downloader*>(vq::Downloader::Create());
        ASSERT_NE(downloader_, nullptr);
    }
    void TearDown() override
    {
        if (downloader_)
            VQ_Release(VQ_AS_OBJECT(downloader_));
    }

    // Starts, waits for the end and closes the handle.
    void Download(const std::string& url)
    {
        const std::uintptr_t handle = downloader_->ops->Start(downloader_, url.c_str(), &Callback<0>);
        ASSERT_NE(handle, 0u);
        EXPECT_TRUE(VQ_WaitThread(handle, 30000));
        VQ_CloseThread(handle);
    }

    VQ_Downloader* downloader_ = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(DownloaderTest, HandsTheResourceOverInPiecesBetweenOpenedAndFinished)
{
    const std::string big = Bytes(70000, 1);
    peers::HttpServer server({.pages = {{"/big.bin", 200, {{"Content-Type", "application/octet-stream"}}, big},
                                        {"/empty", 200, {}, ""},
                                        {"/moved", 302, {{"Location", "/big.bin"}}, "see /big.bin"},
                                        {"/forbidden", 403, {}, "no"}}});
    const struct {
        std::string path;
        Events events;
        std::string data;
    } cases[] = {
        {"/big.bin", {"2", "3:70000", "4"}, big},
        {"/moved", {"2", "3:70000", "4"}, big},
        {"/empty", {"2", "4"}, ""},
        {"/missing", {"1"}, ""},
        {"/forbidden", {"1"}, ""},
    };
    for (const auto& c : cases) {
        heard[0].Clear();
        Download(server.Url() + c.path);
        EXPECT_EQ(heard[0].Summary(), c.events) << c.path;
        EXPECT_TRUE(heard[0].data == c.data) << c.path;
        EXPECT_LE(heard[0].LargestPiece(), 32768u) << c.path;
    }
    const auto requests = server.Requests(1);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Header("User-Agent"), vq::kDownloadUserAgent);
}

TEST_F(DownloaderTest, ReportsAFailureOnceAndNothingElse)
{
    for (const std::string url : {"http://127.0.0.1:81/closed", "file:///etc/hostname", "gopher://127.0.0.1/",
                                  "not a url", ""}) {
        heard[0].Clear();
        Download(url);
        EXPECT_EQ(heard[0].Summary(), Events{"1"}) << url;
    }
}

TEST_F(DownloaderTest, FetchesFromAnFtpServer)
{
    peers::FtpServer ftp({.users = {{"player", "secret"}}});
    const std::string file = Bytes(100000, 7);
    std::ofstream(ftp.Home("player") / "update.bin", std::ios::binary) << file;
    Download("ftp://player:secret@127.0.0.1/update.bin");
    EXPECT_EQ(heard[0].Summary(), (Events{"2", "3:100000", "4"}));
    EXPECT_TRUE(heard[0].data == file);
}

TEST_F(DownloaderTest, EachDownloadKeepsItsOwnUrlAndCallbackWhenTheObjectStartsAgainOrGoes)
{
    const std::string first = Bytes(300000, 3);
    const std::string second = Bytes(120000, 5);
    peers::HttpServer server({.pages = {{"/first", 200, {}, first}, {"/second", 200, {}, second}}});
    std::string url = server.Url() + "/first";
    const std::uintptr_t a = downloader_->ops->Start(downloader_, url.c_str(), &Callback<0>);
    url = server.Url() + "/second"; // the caller's text changes at once
    const std::uintptr_t b = downloader_->ops->Start(downloader_, url.c_str(), &Callback<1>);
    url.assign(url.size(), 'x');
    VQ_Release(VQ_AS_OBJECT(downloader_)); // while both run
    downloader_ = nullptr;
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_TRUE(VQ_WaitThread(a, VQ_WAIT_FOREVER));
    EXPECT_TRUE(VQ_WaitThread(b, 30000));
    VQ_CloseThread(a);
    VQ_CloseThread(b);
    EXPECT_EQ(heard[0].Summary(), (Events{"2", "3:300000", "4"}));
    EXPECT_TRUE(heard[0].data == first);
    EXPECT_EQ(heard[1].Summary(), (Events{"2", "3:120000", "4"}));
    EXPECT_TRUE(heard[1].data == second);
}

TEST_F(DownloaderTest, ClosingTheHandleEndsADownloadUnderWay)
{
    peers::HttpServer silent({.silent = true});
    const std::string url = silent.Url() + "/slow";
    const std::uintptr_t handle = downloader_->ops->Start(downloader_, url.c_str(), &Callback<0>);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(silent.Requests(1).size(), 1u);
    EXPECT_FALSE(VQ_WaitThread(handle, 100));
    VQ_CloseThread(handle);
    EXPECT_TRUE(silent.AllClosed());
    EXPECT_EQ(heard[0].Summary(), Events{});

    EXPECT_EQ(downloader_->ops->Start(downloader_, url.c_str(), nullptr), 0u);
}

TEST(DownloaderClass, MakesANewObjectEachTime)
{
    VQ_StartFrame();
    VQ_Object* first = VQ_CreateObject(VQ_CLASS_DOWNLOADER);
    VQ_Object* second = VQ_CreateObject(VQ_CLASS_DOWNLOADER);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    VQ_Release(first);
    VQ_Release(second);
}

} // namespace
