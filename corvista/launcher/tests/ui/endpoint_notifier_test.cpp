// Endpoints served on the window thread: messages of another thread (as of
// another process) reach their handler from the event loop.
#include "corvista/launcher/ui/endpoint_notifier.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Both tests share this setup: a private runtime folder and one open endpoint server, made anew
// for each test.
class EndpointNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime_ = fs::temp_directory_path() / ("endpoint_notifier_test_" + std::to_string(::getpid()));
        fs::create_directory(runtime_);
        // The XDG base directory specification wants a runtime folder only its owner can use, so
        // the mode is set outright instead of being left to the umask.
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        server_ = sys::EndpointServer::Open("corvista-window-test");
        ASSERT_TRUE(server_);
    }
    void TearDown() override
    {
        // The server goes first, while its folder and the variable still exist.
        server_.reset();
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(runtime_);
    }

    fs::path runtime_;
    // A notifier holds only a reference to this, so each test keeps its notifier local to the test
    // body, which ends before TearDown resets the server.
    std::unique_ptr<sys::EndpointServer> server_;
};

TEST_F(EndpointNotifierTest, MessagesAreHandledOnTheWindowThreadAndAnswered)
{
    std::vector<std::string> handled;
    bool onWindowThread = true;
    vq::EndpointNotifier notifier(*server_, [&](const sys::EndpointMessage& message) {
        onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
        handled.push_back(message.data);
        // The count is taken after the push, so the first message is answered 10 and the second
        // 20, which ties each answer to its message.
        return static_cast<std::int64_t>(handled.size() * 10);
    });
    // Atomic because the window thread polls it while the sender runs; `answers` needs no lock, as
    // it is read only after the join.
    std::atomic<bool> done = false;
    std::vector<std::optional<std::int64_t>> answers;
    std::thread sender([&] {
        auto client = sys::EndpointClient::Connect("corvista-window-test");
        // The explicit length 5 keeps the terminator as part of the data.
        answers.push_back(client ? client->Send({0x4A, 0, 0, std::string("args\0", 5)}, 5s) : std::nullopt);
        answers.push_back(client ? client->Send({0x541, 0, 0, ""}, 5s) : std::nullopt);
        done = true;
    });
    // Waiting this way runs the event loop, which the notifier needs; joining first would block
    // the thread that has to answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    sender.join();
    EXPECT_TRUE(onWindowThread);
    EXPECT_EQ(handled, (std::vector<std::string>{std::string("args\0", 5), ""}));
    EXPECT_EQ(answers, (std::vector<std::optional<std::int64_t>>{10, 20}));
}

TEST_F(EndpointNotifierTest, WhatArrivesDuringANestedLoopIsServedAfterIt)
{
    std::vector<std::string> events;
    std::atomic<int> answered = 0;
    std::vector<std::thread> senders;
    // Each send has its own thread because it waits for an answer that only the window thread can
    // give.
    const auto send = [&](const char* text) {
        senders.emplace_back([text] { sys::SendEndpointMessage("corvista-window-test", {1, 0, 0, text}, 5s); });
    };
    vq::EndpointNotifier notifier(*server_, [&](const sys::EndpointMessage& message) {
        events.push_back("begin " + message.data);
        if (message.data == "first") {
            // As a message box would: the second message arrives while this loop runs.
            send("second");
            QEventLoop loop;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            loop.exec();
        }
        events.push_back("end " + message.data);
        ++answered;
        return 0;
    });
    send("first");
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered == 2; }, 10000));
    for (auto& sender : senders)
        sender.join();
    // Were the second message served inside the nested loop, "begin second" would stand before
    // "end first".
    EXPECT_EQ(events, (std::vector<std::string>{"begin first", "end first", "begin second", "end second"}));
}

} // namespace
