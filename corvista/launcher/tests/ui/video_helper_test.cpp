// The test package's video window helper: messages posted to its window from
// another thread (as the graph and the video window post them) reach the
// engine's callback on the window thread, in order; what the engines call is
// recorded.
#include "corvista/launcher/tests/program_folder.h"
#include "corvista/launcher/vq_abi.h"
#include "platform/com/client.h"

#include <gmock/gmock.h>
#include <QApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Filled in by the RegisterClass entry of kServices, a plain function pointer without a context
// argument, so the record has to be passed on through a global.
VQ_ClassRecord* helperRecord = nullptr;

// Answers 0, as the Trace service does without a listener.
int NoTrace(const char*, ...)
{
    return 0;
}

// The entries are positional and must follow the order of VQ_Services. No other class can be
// created from here, added strings are dropped, and the string chain is reported as empty.
const VQ_Services kServices = {
    [](VQ_ClassRecord* record) { helperRecord = record; },
    [](std::uint32_t) -> VQ_Object* { return nullptr; },
    &NoTrace,
    [] { return ""; },
    [](VQ_TranslatableString*) {},
    [](VQ_TranslatableString** head) { *head = nullptr; },
};

using Message = std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>;

// Passed to Callback as its context; it must outlive the helper's use of it.
struct Received {
    std::vector<Message> messages;
    bool onWindowThread = true;
};

// Appends without a lock, which relies on delivery on the window thread, where the test reads the
// list too.
void Callback(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam, void* context)
{
    auto* received = static_cast<Received*>(context);
    // Once false it stays false, so a single delivery on a wrong thread is still seen at the end.
    received->onWindowThread = received->onWindowThread && QThread::currentThread() == qApp->thread();
    received->messages.emplace_back(message, wParam, lParam);
}

class VideoWindowHelperPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = com::LoadModule(folder_.AddPackage("vqtest_videohelper"));
        ASSERT_TRUE(module_) << module_.Error();
        // Connecting makes the package register its class, and that call sets helperRecord; Create
        // can only be reached afterwards.
        module_.Symbol<VQ_ConnectPackageFunction>("VQ_ConnectPackage")(&kServices);
        ASSERT_NE(helperRecord, nullptr);
        // The cast from VQ_Object works because the helper's table begins with the common head
        // operations.
        helper_ = reinterpret_cast<VQ_VideoWindowHelper*>(helperRecord->Create());
        ASSERT_NE(helper_, nullptr);
    }

    corvista_test::ProgramFolder folder_;
    com::LoadedModule module_;
    // Nothing in the fixture releases this; each test does so at its end, while module_ is still
    // alive.
    VQ_VideoWindowHelper* helper_ = nullptr;
};

TEST_F(VideoWindowHelperPackage, PostedMessagesReachTheCallbackOnTheWindowThreadInOrder)
{
    VQ_VideoWindowHelper* helper = helper_;

    Received received;
    helper->ops->SetCallback(helper, &Callback, &received);
    auto* window = reinterpret_cast<VQ_NotifyWindow*>(helper->ops->GetNotifyWindow(helper));
    ASSERT_NE(window, nullptr);
    // Mouse positions are packed with x in the low word and y in the high word: (20 << 16) | 10 is
    // x 10, y 20.
    const std::vector<Message> posted = {
        {VQ_MSG_DVD_GRAPH_EVENT, 0, 0},
        {VQ_WM_KEYUP, VQ_VK_LEFT, 0},
        {VQ_WM_MOUSEMOVE, 0, (20 << 16) | 10},
        {VQ_WM_LBUTTONUP, 0, (0xFFFF << 16) | 0xFFFE}, // x -2, y -1
        {VQ_MSG_FILE_GRAPH_EVENT, 0, 0},
    };
    std::thread graph([&] {
        for (const auto& [message, wParam, lParam] : posted)
            window->Post(window, message, wParam, lParam);
    });
    // After the join all five messages are posted, yet this thread has not run its event loop, so
    // none may have been delivered.
    graph.join();
    EXPECT_TRUE(received.messages.empty()) << "delivered by the event loop, not by the poster";
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.messages.size() == posted.size(); }, 5000));
    EXPECT_EQ(received.messages, posted);
    EXPECT_TRUE(received.onWindowThread);
    VQ_Release(VQ_AS_OBJECT(helper));
}

TEST_F(VideoWindowHelperPackage, RecordsAttachCallbackAndNotify)
{
    VQ_VideoWindowHelper* helper = helper_;
    int videoWindow = 0;
    EXPECT_FALSE(helper->ops->Attach(helper, nullptr));
    EXPECT_TRUE(helper->ops->Attach(helper, &videoWindow));
    ::setenv("VQ_TEST_HELPER_ATTACH", "refuse", 1);
    // The pointer is the one just accepted, so only the variable accounts for the refusal.
    EXPECT_FALSE(helper->ops->Attach(helper, &videoWindow));
    ::unsetenv("VQ_TEST_HELPER_ATTACH");
    // The null context is never used as long as no message is posted to the window, since Callback
    // would write through it.
    helper->ops->SetCallback(helper, &Callback, nullptr);
    helper->ops->Notify(helper, VQ_NOTIFY_PLAYBACK_COMPLETE, 0, 0);
    helper->ops->Notify(helper, VQ_NOTIFY_DVD_ERROR_SHOWN, 0, 0);
    // Must come before the record is read, because its last expected entry is "Destroy".
    VQ_Release(VQ_AS_OBJECT(helper));
    // ElementsAre wants exactly these seven entries in call order: three Attach results,
    // SetCallback, two Notify codes and Destroy.
    EXPECT_THAT(folder_.Record(),
                ElementsAre(HasSubstr("\"result\":false"), HasSubstr("\"result\":true"), HasSubstr("\"result\":false"),
                            HasSubstr("\"SetCallback\",\"callback\":true"),
                            HasSubstr("\"Notify\",\"code\":2524,\"wParam\":0,\"lParam\":0"),
                            HasSubstr("\"Notify\",\"code\":2025"), HasSubstr("\"Destroy\"")));
}

} // namespace
