// The test packages on their own, loaded into this process with services of
// the test's making: what later tests rely on them to do and record. Run with
// an application object, as the packages are in the program.
#include "corvista/launcher/tests/program_folder.h"
#include "corvista/launcher/translatable_string.h"
#include "corvista/launcher/vq_abi.h"
#include "platform/com/client.h"
#include "platform/sys/endpoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <deque>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The services the packages get: a plain map of classes, a chain of two strings.
std::map<std::uint32_t, VQ_ClassRecord*> classes;
std::vector<std::string> traced;
vq::TranslatableString fehler("Error");
vq::TranslatableString warnung("Warning");

int Trace(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    traced.emplace_back(text);
    return length;
}

const VQ_Services kServices = {
    [](VQ_ClassRecord* record) { classes[record->classId] = record; },
    [](std::uint32_t id) -> VQ_Object* {
        const auto found = classes.find(id);
        return found == classes.end() ? nullptr : found->second->Create();
    },
    &Trace,
    [] { return "/nowhere"; },
    [](VQ_TranslatableString*) {},
    [](VQ_TranslatableString** head) { *head = fehler.Abi(); },
};

class PackagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        classes.clear();
        traced.clear();
        fehler.Abi()->next = warnung.Abi();
    }

    // Loads the package (a copy under `copyName` is a module of its own) and connects it.
    com::LoadedModule& Load(std::string_view package, std::string_view copyName = {})
    {
        const fs::path file = copyName.empty() ? folder_.AddPackage(package)
                                               : folder_.Copy(fs::path(CORVISTA_PACKAGE_DIR) / (std::string(package) + ".so"), copyName);
        modules_.push_back(com::LoadModule(file));
        com::LoadedModule& module = modules_.back();
        EXPECT_TRUE(module) << module.Error();
        auto* connect = module.Symbol<VQ_ConnectPackageFunction>("VQ_ConnectPackage");
        EXPECT_NE(connect, nullptr);
        if (connect)
            connect(&kServices);
        return module;
    }

    template <class T>
    T* Create(std::uint32_t classId)
    {
        return reinterpret_cast<T*>(kServices.CreateObject(classId));
    }

    corvista_test::ProgramFolder folder_;
    std::deque<com::LoadedModule> modules_;
};

TEST_F(PackagesTest, AppInstanceTheFirstHoldsTheEndpointAndRecordsWhatASecondSends)
{
    Load("vqtest_appinstance", "first.so");
    auto* first = Create<VQ_AppInstance>(VQ_CLASS_APP_INSTANCE);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->ops->IsFirstInstance(first));
    first->ops->SetMainHandle(first, 0xC0FFEE);
    first->ops->Startup(first);

    classes.clear();
    Load("vqtest_appinstance", "second.so"); // as another process would
    auto* second = Create<VQ_AppInstance>(VQ_CLASS_APP_INSTANCE);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->ops->IsFirstInstance(second));
    const auto window = second->ops->FindFirstInstance(second);
    ASSERT_NE(window, 0u);
    const char* name = reinterpret_cast<const char*>(window);
    EXPECT_EQ(sys::SendEndpointMessage(name, {VQ_WM_COPYDATA, 0, 0, std::string("args\0", 5)}, 5s),
              std::optional<std::int64_t>(1));
    EXPECT_EQ(sys::SendEndpointMessage(name, {VQ_MSG_SECOND_INSTANCE, 0, 0, ""}, 5s), std::optional<std::int64_t>(1));
    second->ops->EndSecondInstance(second);
    VQ_Release(VQ_AS_OBJECT(second));

    first->ops->Shutdown(first);
    EXPECT_FALSE(sys::EndpointExists(name));
    VQ_Release(VQ_AS_OBJECT(first));

    EXPECT_THAT(folder_.Record(),
                ElementsAre(HasSubstr("\"Init\""), HasSubstr("\"IsFirstInstance\",\"result\":true"),
                            HasSubstr("\"SetMainHandle\",\"handle\":12648430"), HasSubstr("\"Startup\""),
                            HasSubstr("\"Init\""), HasSubstr("\"IsFirstInstance\",\"result\":false"),
                            HasSubstr("\"FindFirstInstance\",\"found\":true"),
                            "{\"object\":\"AppInstance\",\"call\":\"Received\",\"message\":74,\"wParam\":0,"
                            "\"lParam\":0,\"data\":\"args\\u0000\"}",
                            "{\"object\":\"AppInstance\",\"call\":\"Received\",\"message\":1345,\"wParam\":0,"
                            "\"lParam\":0,\"data\":\"\"}",
                            HasSubstr("\"EndSecondInstance\""), HasSubstr("\"Destroy\""), HasSubstr("\"Shutdown\""),
                            HasSubstr("\"Destroy\"")));
}

TEST_F(PackagesTest, AppInstanceFindsNoWindowWhenNoneRuns)
{
    Load("vqtest_appinstance");
    auto* instance = Create<VQ_AppInstance>(VQ_CLASS_APP_INSTANCE);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->ops->FindFirstInstance(instance), 0u);
    VQ_Release(VQ_AS_OBJECT(instance));
}

TEST_F(PackagesTest, DecoderClientWrittenInCRecordsConnect)
{
    Load("vqtest_decoderclient");
    auto* a = Create<VQ_DecoderClient>(VQ_CLASS_DECODER_CLIENT);
    auto* b = Create<VQ_DecoderClient>(VQ_CLASS_DECODER_CLIENT);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    int control = 0;
    a->ops->Connect(a, 0x1234, &control);
    b->ops->Connect(b, 7, nullptr);
    EXPECT_EQ(VQ_Release(VQ_AS_OBJECT(a)), 0u);
    VQ_Release(VQ_AS_OBJECT(b));
    EXPECT_THAT(folder_.Record(),
                ElementsAre("{\"object\":\"DecoderClient\",\"call\":\"Connect\",\"value\":4660,\"decoderControl\":true}",
                            "{\"object\":\"DecoderClient\",\"call\":\"Connect\",\"value\":7,\"decoderControl\":false}",
                            HasSubstr("\"Destroy\""), HasSubstr("\"Destroy\"")));
}

TEST_F(PackagesTest, MainUiPlaysItsScenarioAndRecordsWhatItSaw)
{
    Load("vqtest_mainui");
    Load("vqtest_decoderclient");
    folder_.SetScenario("# comment\n"
                        "trace hello there\n"
                        "create 24099718\n"
                        "create 1\n"
                        "texts\n"
                        "wait-record 5000 \"call\":\"trace\"\n"
                        "wait-record 10 nothing-like-this\n"
                        "release 24099718\n"
                        "bogus step\n");
    auto* ui = Create<VQ_MainUi>(VQ_CLASS_MAIN_UI);
    ASSERT_NE(ui, nullptr);
    int icon = 0;
    const std::uintptr_t handle = ui->ops->Create(ui, &icon);
    EXPECT_NE(handle, 0u);
    ui->ops->Run(ui);
    VQ_Release(VQ_AS_OBJECT(ui));
    EXPECT_THAT(traced, ElementsAre("hello there"));
    EXPECT_THAT(folder_.Record(),
                ElementsAre("{\"object\":\"MainUi\",\"call\":\"Create\",\"icon\":true,\"handle\":" +
                                std::to_string(handle) + "}",
                            HasSubstr("\"Run\""), HasSubstr("\"trace\",\"result\":11"),
                            HasSubstr("\"class\":24099718,\"created\":true"), HasSubstr("\"class\":1,\"created\":false"),
                            HasSubstr("\"key\":\"STR_050675\",\"text\":\"Error\""),
                            HasSubstr("\"key\":\"STR_070B99\",\"text\":\"Warning\""),
                            HasSubstr("\"wait-record\",\"found\":true"), HasSubstr("\"wait-record\",\"found\":false"),
                            HasSubstr("\"DecoderClient\",\"call\":\"Destroy\""), HasSubstr("\"release\""),
                            HasSubstr("\"unknown-step\",\"line\":\"bogus step\""), HasSubstr("\"RunEnd\""),
                            HasSubstr("\"MainUi\",\"call\":\"Destroy\"")));
}

TEST_F(PackagesTest, MainUiRunsTheWindowThreadsEventsWhileItWaits)
{
    Load("vqtest_mainui");
    Load("vqtest_videohelper");
    folder_.SetScenario("sleep 200\n");
    auto* helper = Create<VQ_VideoWindowHelper>(VQ_CLASS_VIDEO_WINDOW_HELPER);
    ASSERT_NE(helper, nullptr);
    std::vector<std::uint32_t> delivered;
    helper->ops->SetCallback(
        helper,
        [](std::uint32_t message, std::uintptr_t, std::intptr_t, void* context) {
            static_cast<std::vector<std::uint32_t>*>(context)->push_back(message);
        },
        &delivered);
    auto* window = reinterpret_cast<VQ_NotifyWindow*>(helper->ops->GetNotifyWindow(helper));
    std::thread([window] { window->Post(window, VQ_MSG_DVD_GRAPH_EVENT, 0, 0); }).join();

    auto* ui = Create<VQ_MainUi>(VQ_CLASS_MAIN_UI);
    ASSERT_NE(ui, nullptr);
    ui->ops->Run(ui);
    EXPECT_EQ(delivered, (std::vector<std::uint32_t>{VQ_MSG_DVD_GRAPH_EVENT}));
    VQ_Release(VQ_AS_OBJECT(ui));
    VQ_Release(VQ_AS_OBJECT(helper));
}

} // namespace
