// Runs inside a private network namespace (netns-run): the computer's own addresses as the
// kernel lists them, with addresses put on loopback and a veth pair; and the echo request against
// a real HTTP server, driven as the window's event loop drives it.
#include "farbeacon/address.h"
#include "farbeacon/echo_request.h"
#include "farbeacon/publisher.h"
#include "farbeacon/tests/fakes.h"
#include "platform/sys/online.h"
#include "platform/sys/spawn.h"
#include "tests/peers/http_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

namespace fs = std::filesystem;

namespace farbeacon {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace farbeacon::fakes;

// The arguments go to the program as a list, with no shell between. A failed assertion ends this
// helper only, not the test that called it.
void Ip(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string error;
    const auto result = sys::RunProgram(argv, std::chrono::seconds(10), &error);
    // The result may be empty when the program did not run, so it is tested before its exit code
    // and again before its error output is added.
    ASSERT_TRUE(result && result->exitCode == 0)
        << ::testing::PrintToString(argv) << ": " << error << (result ? result->errors : "");
}

TEST(LocalAddresses, TheFirstPublicOneOfEveryInterfaceThatIsUp)
{
    SystemAddresses system;
    // Holds only in a fresh namespace with loopback up. The list includes addresses that are not
    // public; choosing among them is left to GetLocalPublicIp.
    EXPECT_THAT(system.LocalIPv4Addresses(), ElementsAre("127.0.0.1"));
    // The two ends of a veth pair depend on each other: an end has no carrier until its peer is up
    // as well, so both are brought up.
    Ip({"link", "add", "veth0", "type", "veth", "peer", "name", "veth1"});
    Ip({"link", "set", "veth0", "up"});
    Ip({"link", "set", "veth1", "up"});
    Ip({"addr", "add", "192.168.1.5/24", "dev", "veth0"});
    // Added after the address of veth0 but listed before it, because loopback has the lower
    // interface index.
    Ip({"addr", "add", "172.20.0.1/16", "dev", "lo"});
    EXPECT_EQ(GetLocalPublicIp(system), "");
    // Interfaces by index, each one's addresses as they were added.
    EXPECT_THAT(system.LocalIPv4Addresses(), ElementsAre("127.0.0.1", "172.20.0.1", "192.168.1.5"));

    Ip({"addr", "add", "100.64.0.1/32", "dev", "veth1"});
    EXPECT_EQ(GetLocalPublicIp(system), "100.64.0.1");
    Ip({"addr", "del", "100.64.0.1/32", "dev", "veth1"});

    const std::pair<const char*, bool> cases[] = {
        {"172.15.0.1", true}, {"172.32.0.1", true}, {"10.0.0.1", false}, {"100.0.0.1", true}};
    for (const auto& [address, isPublic] : cases) {
        Ip({"addr", "add", std::string(address) + "/32", "dev", "veth1"});
        EXPECT_EQ(GetLocalPublicIp(system), isPublic ? address : "") << address;
        Ip({"addr", "del", std::string(address) + "/32", "dev", "veth1"});
    }

    // An interface that is down does not count.
    Ip({"addr", "add", "203.0.113.9/32", "dev", "veth1"});
    EXPECT_EQ(GetLocalPublicIp(system), "203.0.113.9");
    // Taking the link down leaves its IPv4 address configured, so the empty result comes from the
    // state of the interface and not from a missing address.
    Ip({"link", "set", "veth1", "down"});
    EXPECT_EQ(GetLocalPublicIp(system), "");
    // Deleting one end removes its peer too, with the addresses on both. Together with the next
    // line this returns the namespace to loopback alone.
    Ip({"link", "del", "veth0"});
    Ip({"addr", "del", "172.20.0.1/16", "dev", "lo"});
}

// The cycle with the real echo request; the window's event loop is a queue run on this thread.
class EchoCycle : public ::testing::Test {
protected:
    // Delivers the request's queued events whenever the controller pumps, so a controller waiting
    // inside a handler still sees the request move on.
    struct QueueHost : FakeHost {
        explicit QueueHost(inet::QueuedDispatcher& queue) : queue_(queue) {}
        void PumpEvents() override
        {
            FakeHost::PumpEvents();
            queue_.RunPending();
        }
        inet::QueuedDispatcher& queue_;
    };

    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("farbeacon-echo-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override
    {
        // The controller goes first, while the settings folder and all the parts it refers to
        // still exist.
        controller_.reset();
        fs::remove_all(dir_);
    }

    void Start(const std::string& echoUrl)
    {
        // The settings go through the file because the controller is given only its path. The FTP
        // server named here gets no connection, as the uploader is a recording one.
        PublisherSettings settings;
        settings.server = "127.0.0.1";
        settings.user = "alice";
        settings.wrapperFile = "/srv/ip.htm";
        settings.remoteName = "ip.htm";
        settings.networkAccess = true;
        settings.echoUrl = echoUrl;
        settings.echoName = "Loopback";
        ASSERT_TRUE(settings.Save(SettingsFile(dir_)));
        // Assigning in place keeps the address that the controller's parts refer to, and also
        // clears the view's pointer before the old controller is destroyed.
        view_ = FakeView();
        prompter_ = FakePrompter();
        uploader_ = FakeUploader();
        // The host holds a reference and cannot be assigned anew, so only the count these tests
        // read is reset; its pumps go on adding up.
        host_.beeps = 0;
        controller_.reset();
        controller_ = std::make_unique<PublisherController>(PublisherParts{
            view_, tray_, prompter_, shell_, host_, echo_, addresses_, uploader_, clock_, SettingsFile(dir_)});
        view_.controller = controller_.get();
        ASSERT_TRUE(controller_->Start({}));
        // A marker: if it is still the last status afterwards, the cycle has written no text.
        view_.SetStatusText("before");
    }
    // "Man. Update", then events until the request has ended.
    void Publish()
    {
        controller_->ManualUpdateClicked();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The answer is handled on this thread inside WaitAndRun. Waiting in steps of 100 ms lets
        // the loop notice the 20 second limit, after which the check below fails instead of the
        // test hanging.
        while (echo_.IsRunning() && std::chrono::steady_clock::now() < deadline)
            queue_.WaitAndRun(std::chrono::milliseconds(100));
        EXPECT_FALSE(echo_.IsRunning());
    }

    fs::path dir_;
    // Declared before the request and the host, which take a reference to it when they are
    // constructed; the controller is last and so is destroyed before all of them.
    inet::QueuedDispatcher queue_;
    HttpEchoRequest echo_{queue_};
    QueueHost host_{queue_};
    FakeView view_;
    FakeTray tray_;
    FakePrompter prompter_;
    FakeShell shell_;
    FakeAddresses addresses_;
    FakeUploader uploader_;
    FixedClock clock_;
    std::unique_ptr<PublisherController> controller_;
};

TEST_F(EchoCycle, AnswersOfARealServer)
{
    const std::string address = "203.0.113.7";
    // The long page puts the address at offset 1500, beyond the first chunk of 1,024 bytes, so it
    // is found only if the chunks are joined. The 404 and 500 pages carry a valid address to show
    // that the response code decides before the body does.
    peers::HttpServer server({.pages = {
                                  {.path = "/plain", .body = address},
                                  {.path = "/trailing", .body = address + "\r\n"},
                                  {.path = "/long", .body = std::string(1500, ' ') + address + "\n"},
                                  {.path = "/empty", .body = ""},
                                  {.path = "/page", .body = "<html><body>" + address + "</body></html>"},
                                  {.path = "/moved", .status = 404, .body = address},
                                  {.path = "/broken", .status = 500, .body = address},
                              }});
    const std::string notFound =
        "Die aktuelle IP konnte nicht ermittelt werden (Ggf. ist der Loopback-IP-Server down. Sind Sie online?)";
    const struct {
        const char* path;
        const char* uploaded; // nullptr: nothing uploaded
        std::string status;   // the status text afterwards
        int beeps;
    } cases[] = {
        {"/plain?client=Ab3dE5f", "203.0.113.7", "Die aktuelle IP lautet 203.0.113.7 ... starte FTP-Upload ...", 0},
        {"/trailing", "203.0.113.7", "Die aktuelle IP lautet 203.0.113.7 ... starte FTP-Upload ...", 0},
        {"/long", "203.0.113.7", "Die aktuelle IP lautet 203.0.113.7 ... starte FTP-Upload ...", 0},
        {"/empty", nullptr, notFound, 0},
        {"/page", nullptr, notFound, 0},
        {"/moved", nullptr, "before", 1},
        {"/broken", nullptr, "before", 1},
    };
    for (const auto& c : cases) {
        Start(server.Url() + c.path);
        Publish();
        if (c.uploaded) {
            EXPECT_THAT(uploader_.addresses, ElementsAre(c.uploaded)) << c.path;
        } else {
            EXPECT_THAT(uploader_.addresses, IsEmpty()) << c.path;
        }
        EXPECT_EQ(view_.Status(), c.status) << c.path;
        EXPECT_EQ(host_.beeps, c.beeps) << c.path;
        EXPECT_THAT(prompter_.boxes, IsEmpty()) << c.path;
    }
    const auto requests = server.Requests(std::size(cases));
    // Guards the access to the first element below; the order of the cases makes it the plain
    // page.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/plain?client=Ab3dE5f");
}

TEST_F(EchoCycle, NoNameAndNoServerAreErrorsWithoutAWord)
{
    // The name server gets no entries, so the host name of the first case cannot resolve. Both
    // objects live until the end of the test and so cover all the cases.
    peers::DnsServer dns({});
    peers::ResolvConf resolvConf;
    const struct {
        std::string url;
        long code;
        std::string_view text;
    } cases[] = {
        {"http://nowhere.example.org/ip", kNameNotResolved, kNameNotResolvedText},
        {"http://127.0.0.1:81/ip", kCannotConnect, kCannotConnectText},
    };
    for (const auto& c : cases) {
        Start(c.url);
        std::vector<std::pair<long, std::string>> errors;
        // Takes the place of the controller's own handler, so it must be set after Start, which
        // makes a new controller. Code and text are read before the state is passed on, because
        // the controller reacts to an error by cancelling the request.
        echo_.OnStateChanged = [&](int state) {
            errors.emplace_back(echo_.ResponseCode(), echo_.ResponseText());
            controller_->InetCtrlStateChanged(state);
        };
        Publish();
        EXPECT_THAT(errors, ElementsAre(std::make_pair(c.code, std::string(c.text)))) << c.url;
        EXPECT_EQ(host_.beeps, 1) << c.url;
        EXPECT_EQ(view_.Status(), "before") << c.url;
        EXPECT_THAT(uploader_.addresses, IsEmpty());
    }
}

TEST_F(EchoCycle, CancelEndsASilentServerAtOnce)
{
    peers::HttpServer silent({.port = 8080, .silent = true});
    Start(silent.Url() + "/ip");
    controller_->ManualUpdateClicked();
    EXPECT_TRUE(echo_.IsRunning());
    // The request must have reached the server before the cancel, or the test would not show that
    // a connection waiting for its answer is ended.
    ASSERT_EQ(silent.Requests(1).size(), 1u);
    const auto before = std::chrono::steady_clock::now();
    controller_->Unload();
    EXPECT_FALSE(echo_.IsRunning());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(silent.AllClosed());
    // False means that nothing was run within the 300 ms, so no late event can reach the unloaded
    // controller.
    EXPECT_FALSE(queue_.WaitAndRun(std::chrono::milliseconds(300))) << "no answer after the cancel";
}

} // namespace
} // namespace farbeacon
