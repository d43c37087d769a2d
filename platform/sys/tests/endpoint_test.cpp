// Message endpoints: messages and their answers between a server and its
// senders, the name held by one server at a time, and senders that never wait
// longer than their time-out.
#include "platform/sys/endpoint.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class EndpointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime_ = fs::temp_directory_path() / ("endpoint_test_" + std::to_string(::getpid()));
        fs::remove_all(runtime_);
        fs::create_directory(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(runtime_);
    }

    // Serves `server` until `done` or a few seconds have passed.
    static void ServeUntil(sys::EndpointServer& server, const std::atomic<bool>& done,
                           const sys::EndpointHandler& handler)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!done && std::chrono::steady_clock::now() < end)
            server.Wait(20ms, handler);
    }

    fs::path runtime_;
};

TEST_F(EndpointTest, MessagesArriveWithTheirDataAndAreAnswered)
{
    auto server = sys::EndpointServer::Open("corvista-test");
    ASSERT_TRUE(server);
    EXPECT_TRUE(sys::EndpointExists("corvista-test"));
    EXPECT_EQ(server->Path(), runtime_ / "corvista-test");

    const std::string big(1 << 20, 'x'); // more than a socket buffer holds
    const std::vector<sys::EndpointMessage> sent = {
        {0x4A, 0, 0, std::string("args\0", 5)},
        {0x541, 0, 0, ""},
        {7, 0xFFFFFFFFFFFFFFFFull, -5, big},
    };
    std::vector<sys::EndpointMessage> received;
    std::atomic<bool> done = false;
    std::vector<std::optional<std::int64_t>> answers;
    std::thread sender([&] {
        auto client = sys::EndpointClient::Connect("corvista-test");
        ASSERT_TRUE(client);
        for (const auto& message : sent)
            answers.push_back(client->Send(message, 5s));
        done = true;
    });
    ServeUntil(*server, done, [&](const sys::EndpointMessage& message) {
        received.push_back(message);
        return static_cast<std::int64_t>(message.message) * 2;
    });
    sender.join();

    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(received[i].message, sent[i].message);
        EXPECT_EQ(received[i].wParam, sent[i].wParam);
        EXPECT_EQ(received[i].lParam, sent[i].lParam);
        EXPECT_EQ(received[i].data, sent[i].data);
        EXPECT_EQ(answers[i], std::optional<std::int64_t>(sent[i].message * 2));
    }
}

TEST_F(EndpointTest, OneServerHoldsTheNameUntilItEnds)
{
    auto first = sys::EndpointServer::Open("corvista-instance");
    ASSERT_TRUE(first);
    bool inUse = false;
    std::string error;
    EXPECT_FALSE(sys::EndpointServer::Open("corvista-instance", &error, &inUse));
    EXPECT_TRUE(inUse);
    EXPECT_NE(error.find("another process"), std::string::npos) << error;

    first.reset();
    EXPECT_FALSE(sys::EndpointExists("corvista-instance"));

    // A socket left behind by a process that died does not keep the name.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (runtime_ / "corvista-instance").c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(sys::EndpointExists("corvista-instance"));
    EXPECT_FALSE(sys::EndpointClient::Connect("corvista-instance"));

    auto second = sys::EndpointServer::Open("corvista-instance", nullptr, &inUse);
    EXPECT_TRUE(second);
    EXPECT_FALSE(inUse);
}

TEST_F(EndpointTest, WithoutAServerNothingIsSent)
{
    std::string error;
    EXPECT_FALSE(sys::EndpointExists("nobody-here"));
    EXPECT_FALSE(sys::EndpointClient::Connect("nobody-here", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(sys::SendEndpointMessage("nobody-here", {0x541, 0, 0, ""}, 1s), std::nullopt);
}

TEST_F(EndpointTest, ASenderWaitsNoLongerThanItsTimeOutForAServerThatDoesNotAnswer)
{
    auto hung = sys::EndpointServer::Open("corvista-hung"); // never dispatches
    ASSERT_TRUE(hung);
    auto client = sys::EndpointClient::Connect("corvista-hung");
    ASSERT_TRUE(client);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client->Send({0x4A, 0, 0, "text"}, 300ms), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // The connection is given up: later messages do not wait again.
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(client->Send({0x4A, 0, 0, "text"}, 5s), std::nullopt);
}

TEST_F(EndpointTest, AServerThatEndsLeavesItsSendersWithoutAnswer)
{
    auto server = sys::EndpointServer::Open("corvista-gone");
    ASSERT_TRUE(server);
    auto client = sys::EndpointClient::Connect("corvista-gone");
    ASSERT_TRUE(client);
    server->Dispatch([](const sys::EndpointMessage&) { return 0; }); // accepts the connection
    server.reset();
    EXPECT_EQ(client->Send({1, 0, 0, ""}, 2s), std::nullopt);
    EXPECT_FALSE(client->Connected());
}

TEST_F(EndpointTest, GarbageEndsOnlyTheConnectionThatSentIt)
{
    auto server = sys::EndpointServer::Open("corvista-test");
    ASSERT_TRUE(server);
    const int raw = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, server->Path().c_str());
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string garbage(64, '\x7f');
    ASSERT_EQ(::send(raw, garbage.data(), garbage.size(), MSG_NOSIGNAL), static_cast<ssize_t>(garbage.size()));

    int handled = 0;
    std::atomic<bool> done = false;
    std::optional<std::int64_t> answer;
    std::thread sender([&] {
        answer = sys::SendEndpointMessage("corvista-test", {0x541, 0, 0, ""}, 5s);
        done = true;
    });
    ServeUntil(*server, done, [&](const sys::EndpointMessage&) { return ++handled; });
    sender.join();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(answer, std::optional<std::int64_t>(1));
    char byte;
    EXPECT_EQ(::recv(raw, &byte, 1, 0), 0); // dropped by the server
    ::close(raw);
}

TEST_F(EndpointTest, AHandlerCannotDispatchAgain)
{
    auto server = sys::EndpointServer::Open("corvista-test");
    ASSERT_TRUE(server);
    std::atomic<bool> done = false;
    int nested = -1;
    std::thread sender([&] {
        sys::SendEndpointMessage("corvista-test", {1, 0, 0, ""}, 5s);
        done = true;
    });
    ServeUntil(*server, done, [&](const sys::EndpointMessage&) {
        nested = server->Dispatch([](const sys::EndpointMessage&) { return 0; });
        return 0;
    });
    sender.join();
    EXPECT_EQ(nested, 0);
}

TEST(EndpointFrame, ReadsWholeFramesOnlyAndRefusesWhatIsNoFrame)
{
    const std::string copy = sys::EncodeEndpointFrame({0x4A, 1, -2, std::string("args\0", 5)});
    ASSERT_EQ(copy.size(), 32u + 5u);
    std::string wrongMagic = copy;
    wrongMagic[0] ^= 1;
    std::string tooLong = sys::EncodeEndpointFrame({1, 0, 0, ""});
    const std::uint64_t huge = sys::kMaxEndpointData + 1;
    std::memcpy(tooLong.data() + 24, &huge, sizeof huge);

    struct Case {
        const char* what;
        std::string bytes;
        sys::FrameRead read;
        std::size_t used;
    };
    const Case cases[] = {
        {"whole", copy, sys::FrameRead::Complete, copy.size()},
        {"two frames", copy + copy, sys::FrameRead::Complete, copy.size()},
        {"empty", "", sys::FrameRead::Incomplete, 0},
        {"cut header", copy.substr(0, 31), sys::FrameRead::Incomplete, 0},
        {"cut data", copy.substr(0, 36), sys::FrameRead::Incomplete, 0},
        {"wrong magic", wrongMagic, sys::FrameRead::Bad, 0},
        {"data too long", tooLong, sys::FrameRead::Bad, 0},
    };
    for (const auto& c : cases) {
        sys::EndpointMessage message;
        std::size_t used = 0;
        EXPECT_EQ(sys::DecodeEndpointFrame(c.bytes, message, used), c.read) << c.what;
        EXPECT_EQ(used, c.used) << c.what;
        if (c.read == sys::FrameRead::Complete) {
            EXPECT_EQ(message.message, 0x4Au);
            EXPECT_EQ(message.wParam, 1u);
            EXPECT_EQ(message.lParam, -2);
            EXPECT_EQ(message.data, std::string("args\0", 5));
        }
    }
}

TEST_F(EndpointTest, TheRuntimeFolderMustBeOnlyTheUsers)
{
    const fs::path open = runtime_ / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    const fs::path link = runtime_ / "link";
    fs::create_directory_symlink(runtime_, link);

    struct Case {
        std::string value;
        bool accepted;
    };
    const Case cases[] = {
        {runtime_.string(), true},
        {open.string(), false},
        {link.string(), false},
        {"relative/folder", false},
        {(runtime_ / "missing").string(), false},
    };
    for (const auto& c : cases) {
        ::setenv("XDG_RUNTIME_DIR", c.value.c_str(), 1);
        std::string error;
        EXPECT_EQ(sys::RuntimeFolder(&error).has_value(), c.accepted) << c.value << ": " << error;
        EXPECT_EQ(static_cast<bool>(sys::EndpointServer::Open("corvista-test")), c.accepted) << c.value;
    }
}

TEST_F(EndpointTest, NamesAreOnePathElement)
{
    for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
        std::string error;
        EXPECT_FALSE(sys::EndpointServer::Open(name, &error)) << name;
        EXPECT_NE(error.find("not an endpoint name"), std::string::npos) << name << ": " << error;
    }
}

} // namespace
