// The publishing cycle without a window: ticks, publishing decisions, the change watch, the echo
// request's events, start, closing and the tray state, with every part of the window recorded.
#include "farbeacon/publisher.h"

#include "farbeacon/tests/fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <deque>
#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace farbeacon {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using namespace farbeacon::fakes;

// Public by the rules of IsPublicAddress, and different from the 203.0.113 addresses the echo
// answers carry, so a test can tell which source was used.
const std::string kPublic = "100.64.0.1";

// The echo request; the test says when and how it answers.
struct FakeEcho : EchoRequest {
    void Execute(const std::string& url) override
    {
        urls.push_back(url);
        // Set before the hook, since the hook may deliver the whole answer inside this call and
        // thereby end the request again.
        running = true;
        if (onExecute)
            onExecute();
    }
    bool IsRunning() const override { return running; }
    void Cancel() override
    {
        ++cancels;
        // Ends the request at once unless the test asked for a delay; then it keeps running until
        // the test's pump hook clears the flag.
        running = pumpsUntilEnded > 0;
    }
    // Hands out the body piece by piece. The end shows only on the call after the last piece,
    // which returns an empty chunk and ends the request, so a body of one piece takes two calls.
    std::string GetChunk(std::size_t maxBytes) override
    {
        // Runs before any data is handed out, standing for window events that arrive in the middle
        // of reading.
        if (onChunk)
            onChunk();
        chunkSizes.push_back(maxBytes);
        if (read >= body.size()) {
            running = false;
            return {};
        }
        std::string chunk = body.substr(read, maxBytes);
        read += chunk.size();
        return chunk;
    }
    long ResponseCode() const override { return code; }
    std::string ResponseText() const override { return text; }

    void Answer(const std::string& answer)
    {
        body = answer;
        read = 0;
        // The handler runs within this call, so when Answer returns the controller has read the
        // body and acted on it.
        OnStateChanged(kStateResponseCompleted);
    }
    void Fail(long number, const std::string& reason)
    {
        // Code and text have to be in place before the event, as the handler may ask for them.
        code = number;
        text = reason;
        OnStateChanged(kStateError);
    }

    std::vector<std::string> urls;
    bool running = false;
    int cancels = 0;
    int pumpsUntilEnded = 0; // a cancelled request that ends only after this many event pumps
    std::string body;
    std::size_t read = 0;
    long code = 0;
    std::string text;
    std::vector<std::size_t> chunkSizes;
    std::function<void()> onExecute;
    std::function<void()> onChunk;
};

class PublisherTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // Everything new: the fakes, the stored settings and the controller.
    void Fresh()
    {
        // False on the first call. Later calls, made in the middle of a test, detach the view and
        // destroy the old controller before the parts it refers to are replaced.
        if (view_.controller) {
            view_.controller = nullptr;
            controller_.reset();
        }
        view_ = FakeView();
        tray_ = FakeTray();
        prompter_ = FakePrompter();
        shell_ = FakeShell();
        host_ = FakeHost();
        // A new request also drops the handler the old controller had installed.
        echo_ = FakeEcho();
        addresses_ = FakeAddresses();
        uploader_ = FakeUploader();
        dir_ = fs::temp_directory_path() / ("farbeacon-publisher-" + std::to_string(::getpid()));
        // Removes the settings and the autostart entry of the round before, so each round begins
        // with the file saved below.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The autostart entry goes to a configuration folder of the test's own.
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        // Only the echo service is set; the login fields stay empty, so a plain start finds
        // incomplete settings. The window has no control for the echo service, so the file is the
        // way to set it.
        PublisherSettings stored;
        stored.echoUrl = "http://127.0.0.1:8080/echo?client=Ab3dE5f";
        stored.echoName = "Loopback";
        ASSERT_TRUE(stored.Save(SettingsFile(dir_)));
        // Only constructed, not started: tests pass their own arguments to Start, and some check
        // what works before it.
        controller_ = std::make_unique<PublisherController>(PublisherParts{
            view_, tray_, prompter_, shell_, host_, echo_, addresses_, uploader_, clock_, SettingsFile(dir_)});
        view_.controller = controller_.get();
    }
    void TearDown() override
    {
        view_.controller = nullptr;
        controller_.reset();
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir_);
    }

    // Started with complete settings and the publisher switched on.
    void StartActive(bool network = false, bool timer = false)
    {
        // Comes before the fields are filled, because the start loads the stored, empty ones into
        // the view.
        ASSERT_TRUE(controller_->Start({}));
        view_.Complete();
        view_.network = network;
        view_.timer = timer;
        // The switch comes last, so its handler finds complete fields and the chosen modes. It
        // goes through the setter because the handler has to run.
        view_.SetPublisherActive(true);
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            controller_->Tick();
    }

    fs::path dir_;
    FakeView view_;
    FakeTray tray_;
    FakePrompter prompter_;
    FakeShell shell_;
    FakeHost host_;
    FakeEcho echo_;
    FakeAddresses addresses_;
    FakeUploader uploader_;
    FixedClock clock_;
    std::unique_ptr<PublisherController> controller_;
};

TEST_F(PublisherTest, TicksKeepTheirRhythmAcrossTheWrap)
{
    const struct {
        bool timer;
        int period;
    } modes[] = {{true, 60}, {false, 5}};
    for (const auto& mode : modes) {
        Fresh();
        StartActive(false, mode.timer);
        // Set only after the publisher is on, so the watch meets the address as new at its first
        // check.
        addresses_.list = {kPublic};
        std::vector<int> seen; // the ticks at which the addresses were looked at
        // Three minutes beyond the wrap at 12000. As 12000 is a multiple of both 60 and 5, the
        // rhythm has no gap there: the next checks fall on ticks 12060 and 12005.
        constexpr int kTicks = 12000 + 3 * 60;
        for (int tick = 1; tick <= kTicks; ++tick) {
            const int before = addresses_.calls;
            controller_->Tick();
            // A higher call count marks this tick as one that looked for an address; the ticks
            // between must leave the count alone.
            if (addresses_.calls != before)
                seen.push_back(tick);
            if (tick == 12000) {
                EXPECT_EQ(controller_->TickCounter(), 0);
            }
        }
        std::vector<int> expected;
        for (int tick = mode.period; tick <= kTicks; tick += mode.period)
            expected.push_back(tick);
        // With 12180 ticks this is 203 attempts in timer mode and 2436 in change mode.
        EXPECT_EQ(seen, expected) << (mode.timer ? "timer mode" : "change mode");
        // Timer mode publishes at every attempt; change mode only the first time it sees the address.
        EXPECT_EQ(uploader_.addresses.size(), mode.timer ? expected.size() : 1u);
    }
}

TEST_F(PublisherTest, TimerModeWithThePublisherOffOnlySaysSo)
{
    StartActive(false, true);
    // Switching off writes no status text, so the list is still empty after 59 ticks.
    view_.SetPublisherActive(false);
    addresses_.list = {kPublic};
    Ticks(59);
    EXPECT_THAT(view_.statusTexts, IsEmpty());
    Ticks(1);
    EXPECT_EQ(view_.Status(), kNotActive);
    EXPECT_THAT(uploader_.addresses, IsEmpty());
    // The switch is tested before the address is looked up, so a publisher that is off costs no
    // lookup.
    EXPECT_EQ(addresses_.calls, 0);

    // "Man. Update" publishes all the same.
    controller_->ManualUpdateClicked();
    // The manual update does not ask for the switch; it publishes while the publisher is still
    // off.
    EXPECT_THAT(uploader_.addresses, ElementsAre(kPublic));
    EXPECT_THAT(view_.statusTexts, ::testing::Contains("Die aktuelle IP lautet 100.64.0.1 ... starte FTP-Upload ..."));
}

TEST_F(PublisherTest, IncompleteSettingsStopEveryAttempt)
{
    ASSERT_TRUE(controller_->Start({}));
    view_.Complete();
    // The password and the folder may be empty; any of the other four may not.
    view_.fields[kPasswordField].clear();
    EXPECT_TRUE(controller_->SettingsAreComplete());
    for (const int field : {kServerField, kUserField, kWrapperFileField, kRemoteNameField}) {
        // Fills the fields again in each round, so exactly one is missing at a time.
        view_.Complete();
        view_.fields[static_cast<std::size_t>(field)].clear();
        EXPECT_FALSE(controller_->SettingsAreComplete()) << field;
        // The boxes add up over the rounds; cleared, the list must hold exactly one error from
        // this attempt.
        prompter_.boxes.clear();
        controller_->ManualUpdateClicked();
        EXPECT_THAT(prompter_.boxes, ElementsAre(Box{'E', std::string(kIncompleteSettings)}));
        EXPECT_EQ(view_.Status(), kCheckLogin);
    }
    EXPECT_THAT(uploader_.addresses, IsEmpty());
    EXPECT_THAT(echo_.urls, IsEmpty());
}

TEST_F(PublisherTest, ChangeModePublishesEachNewAddress)
{
    StartActive();
    addresses_.list = {"127.0.0.1", "192.168.1.5", kPublic};
    // The fifth tick is the first that checks. The two private addresses before the public one are
    // passed over.
    Ticks(5);
    EXPECT_THAT(uploader_.addresses, ElementsAre(kPublic));
    EXPECT_EQ(controller_->LastLocalIp(), kPublic);
    Ticks(5);
    EXPECT_THAT(uploader_.addresses, ElementsAre(kPublic)) << "unchanged: not again";

    addresses_.list = {"127.0.0.1"};
    Ticks(5);
    EXPECT_EQ(view_.Status(), kOffline);
    EXPECT_EQ(uploader_.addresses.size(), 1u);
    // Losing the address also clears the remembered one, and the next check depends on that.
    EXPECT_EQ(controller_->LastLocalIp(), "");

    // The same address again: the last one was empty, so it is published.
    addresses_.list = {kPublic};
    Ticks(5);
    EXPECT_THAT(uploader_.addresses, ElementsAre(kPublic, kPublic));

    // While the publisher is off, the watch still follows the address; the change is not published later.
    view_.SetPublisherActive(false);
    addresses_.list = {"203.0.113.9"};
    Ticks(5);
    // The remembered address moves on although nothing is published. When the publisher is
    // switched on again the comparison finds no change, so the count stays at two uploads.
    EXPECT_EQ(controller_->LastLocalIp(), "203.0.113.9");
    EXPECT_EQ(view_.Status(), kNotActive);
    view_.SetPublisherActive(true);
    Ticks(5);
    EXPECT_EQ(uploader_.addresses.size(), 2u);
}

TEST_F(PublisherTest, DialUpWithoutAPublicAddressSaysSo)
{
    StartActive();
    addresses_.list = {"127.0.0.1", "10.1.2.3"};
    controller_->ManualUpdateClicked();
    // The manual update has its own text for a missing address, different from the offline text of
    // the change watch.
    EXPECT_EQ(view_.Status(), kDialUpNotFound);
    EXPECT_THAT(uploader_.addresses, IsEmpty());
}

TEST_F(PublisherTest, NetworkAccessAsksTheEchoServiceOnceAtATime)
{
    StartActive(true);
    // The local address only sets off the change check here; what gets published is the address
    // from the echo answer.
    addresses_.list = {kPublic};
    Ticks(5); // the change watch starts the request
    EXPECT_THAT(echo_.urls, ElementsAre("http://127.0.0.1:8080/echo?client=Ab3dE5f"));
    controller_->ManualUpdateClicked();
    EXPECT_EQ(echo_.urls.size(), 1u) << "no second request while one runs";
    EXPECT_THAT(prompter_.boxes, IsEmpty());

    // A long answer arrives in chunks of 1,024 bytes and is taken whole, trimmed.
    echo_.Answer(std::string(2500, ' ') + "203.0.113.7\r\n");
    EXPECT_THAT(uploader_.addresses, ElementsAre("203.0.113.7"));
    EXPECT_EQ(echo_.chunkSizes, std::vector<std::size_t>(4, kEchoChunkBytes));
    EXPECT_EQ(host_.pumps, 4) << "window events run after every chunk";
    EXPECT_FALSE(echo_.IsRunning());
}

TEST_F(PublisherTest, EchoAnswersThatAreNoAddress)
{
    StartActive(true);
    // A body that starts with one of these two error numbers is passed over silently, while any
    // other body in the table without an address gives the not-found text.
    const struct {
        std::string body;
        bool notFound; // the network not-found text; else nothing happens at all
    } answers[] = {
        {"", true},
        {"<html>203.0.113.7</html>", true},
        {"203.0.113.7 and more", true},
        {"12007: Name nicht aufgelöst", false},
        {"12029: Verbindung kann nicht hergestellt werden", false},
    };
    for (const auto& answer : answers) {
        view_.statusTexts.clear();
        // Works in each round only because reading the previous answer to its end has finished
        // that request; a running one would block the new one.
        controller_->ManualUpdateClicked();
        echo_.Answer(answer.body);
        if (answer.notFound) {
            EXPECT_THAT(view_.statusTexts,
                        ElementsAre("Die aktuelle IP konnte nicht ermittelt werden (Ggf. ist der Loopback-IP-Server "
                                    "down. Sind Sie online?)"))
                << answer.body;
        } else {
            EXPECT_THAT(view_.statusTexts, IsEmpty()) << answer.body;
        }
    }
    EXPECT_THAT(uploader_.addresses, IsEmpty());
    EXPECT_EQ(host_.beeps, 0);
}

TEST_F(PublisherTest, AnEchoErrorBeepsAndCancelsWithoutAWord)
{
    StartActive(true);
    view_.SetStatusText("before");
    controller_->ManualUpdateClicked();
    // Cancel now leaves the request running. The hook counts 3, 2, 1 down with each pump and ends
    // the request on the third, so the controller has to keep pumping until then.
    echo_.pumpsUntilEnded = 3; // the request takes a while to end
    host_.onPump = [this] {
        if (echo_.pumpsUntilEnded > 0 && --echo_.pumpsUntilEnded == 0)
            echo_.running = false;
    };
    echo_.Fail(kNameNotResolved, std::string(kNameNotResolvedText));
    EXPECT_EQ(host_.beeps, 1);
    EXPECT_EQ(echo_.cancels, 1);
    // Exactly three also shows that the controller stops pumping as soon as the request has ended.
    EXPECT_EQ(host_.pumps, 3) << "events run until the request has ended";
    EXPECT_FALSE(echo_.IsRunning());
    EXPECT_EQ(view_.Status(), "before");
    EXPECT_THAT(prompter_.boxes, IsEmpty());
    EXPECT_THAT(uploader_.addresses, IsEmpty());
}

// A tick that arrives while the answer is read (the data loop lets window events run) neither
// nests a change check nor starts a second request.
TEST_F(PublisherTest, ATickInsideTheDataLoopIsHarmless)
{
    StartActive(true);
    addresses_.list = {kPublic};
    // The answer arrives at once, so the data loop runs inside the change check.
    echo_.onExecute = [this] { echo_.Answer("203.0.113.7"); };
    int nestedTicks = 0;
    echo_.onChunk = [&] {
        // The outer check runs on tick 5, so these are ticks 6 to 10 and the tenth falls due while
        // the outer check is still at work.
        if (nestedTicks++ == 0)
            Ticks(5); // one of them is due
    };
    Ticks(5);
    // The hook ran for the chunk with the address and for the empty one after it; only the first
    // run added ticks.
    EXPECT_EQ(nestedTicks, 2);
    EXPECT_EQ(addresses_.calls, 1) << "the nested check returned at once";
    // The flag that turned the nested check away must be released again, or no later check would
    // run.
    EXPECT_FALSE(controller_->IpCheckBusy());
    EXPECT_THAT(uploader_.addresses, ElementsAre("203.0.113.7"));

    // In timer mode a due tick inside the loop finds the request running.
    view_.timer = true;
    // Without the hook the next request stays open until the test answers it, which leaves time to
    // tick in between.
    echo_.onExecute = nullptr;
    nestedTicks = 0;
    // Stops one tick short of a multiple of 60, so that the single tick below is the due one and
    // starts the second request.
    while (controller_->TickCounter() % 60 != 59)
        controller_->Tick();
    Ticks(1);
    ASSERT_EQ(echo_.urls.size(), 2u);
    echo_.onChunk = [&] {
        if (nestedTicks++ == 0)
            Ticks(60);
    };
    echo_.Answer("203.0.113.8");
    EXPECT_EQ(echo_.urls.size(), 2u) << "no second request";
    EXPECT_THAT(uploader_.addresses, ElementsAre("203.0.113.7", "203.0.113.8"));
}

TEST_F(PublisherTest, StartShowsTheWindowAndTheTrayIcon)
{
    ASSERT_TRUE(controller_->Start({}));
    EXPECT_EQ(view_.caption, "Farbeacon");
    EXPECT_TRUE(view_.visible);
    EXPECT_THAT(tray_.added, ElementsAre("Farbeacon"));
    EXPECT_TRUE(view_.autostart.armed);
    EXPECT_TRUE(controller_->FormLoaded());
    EXPECT_FALSE(view_.active);
    EXPECT_EQ(view_.fields[kServerField], "");
    // Read from the stored file; the built-in default would be another name.
    EXPECT_EQ(controller_->CurrentSettings().echoName, "Loopback");
}

TEST_F(PublisherTest, ASecondInstanceWarnsAndEnds)
{
    host_.another = true;
    // The start gives up before it shows the window or adds the tray icon, so there is nothing to
    // undo.
    EXPECT_FALSE(controller_->Start({}));
    EXPECT_THAT(prompter_.boxes, ElementsAre(Box{'W', "Farbeacon wird bereits ausgeführt."}));
    EXPECT_FALSE(view_.visible);
    EXPECT_THAT(tray_.added, IsEmpty());
}

TEST_F(PublisherTest, AutostartSwitch)
{
    PublisherSettings complete;
    complete.server = "ftp.example.org";
    complete.user = "alice";
    complete.wrapperFile = "/srv/ip.htm";
    complete.remoteName = "ip.htm";
    // The switch counts only as the sole argument, with blanks trimmed and case ignored. A second
    // argument or a longer word leaves a normal start, and so do incomplete settings, since a
    // hidden program could not publish with them.
    const struct {
        std::vector<std::string> arguments;
        bool complete;
        bool hiddenAndActive;
    } cases[] = {
        {{"/AUTOSTART"}, true, true},
        {{"/autostart "}, true, true},
        {{"  /AutoStart"}, true, true},
        {{"/AUTOSTART"}, false, false},
        {{"/AUTOSTART", "x"}, true, false},
        {{}, true, false},
        {{"/AUTOSTARTX"}, true, false},
    };
    for (const auto& c : cases) {
        Fresh();
        if (c.complete) {
            // Replaces the file that Fresh has just saved, whose login fields are empty.
            ASSERT_TRUE(complete.Save(SettingsFile(dir_)));
        }
        ASSERT_TRUE(controller_->Start(c.arguments));
        EXPECT_EQ(view_.visible, !c.hiddenAndActive) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(view_.active, c.hiddenAndActive) << ::testing::PrintToString(c.arguments);
        if (c.hiddenAndActive) {
            // A single entry: the tray changes once, when the start switches the publisher on. A
            // normal start leaves the icon as it was added.
            EXPECT_THAT(tray_.shown, ElementsAre(Pair(2, "Farbeacon (aktiviert)")));
        } else {
            EXPECT_THAT(tray_.shown, IsEmpty());
        }
    }
}

TEST_F(PublisherTest, AnEditSwitchesThePublisherAndTheTrayOff)
{
    StartActive();
    EXPECT_THAT(tray_.shown, ElementsAre(Pair(2, "Farbeacon (aktiviert)")));
    // Goes through the setter so that the edit handler runs; the direct writes to the fields
    // elsewhere avoid exactly this.
    view_.SetFieldText(kRemoteFolderField, "w");
    EXPECT_FALSE(view_.active);
    EXPECT_THAT(tray_.shown, ElementsAre(Pair(2, "Farbeacon (aktiviert)"), Pair(1, "Farbeacon (deaktiviert)")));

    // An upload shows the update and then the state again.
    view_.SetPublisherActive(true);
    addresses_.list = {kPublic};
    // Leaves only the two states of the upload for the comparison below.
    tray_.shown.clear();
    controller_->ManualUpdateClicked();
    EXPECT_THAT(tray_.shown, ElementsAre(Pair(3, "Farbeacon (IP im Update)"), Pair(2, "Farbeacon (aktiviert)")));
}

TEST_F(PublisherTest, LeavingAFieldTrimsItAndTheWrapperFileSuggestsTheRemoteName)
{
    view_.fields[kServerField] = " ftp.example.org ";
    // Trimming works before the start; only the suggestion of a remote name waits for it.
    controller_->FieldLeft(kServerField);
    EXPECT_EQ(view_.fields[kServerField], "ftp.example.org");
    // Before the start has finished, the wrapper file suggests nothing.
    view_.fields[kWrapperFileField] = "/srv/ip(muster).htm";
    controller_->FieldLeft(kWrapperFileField);
    EXPECT_THAT(prompter_.boxes, IsEmpty());

    ASSERT_TRUE(controller_->Start({}));
    view_.fields[kWrapperFileField] = "  /srv/Meine Seiten/ip(muster).htm";
    // One answer for one question: a second question would find the queue empty and fail the test.
    prompter_.answers = {true};
    controller_->FieldLeft(kWrapperFileField);
    EXPECT_EQ(view_.fields[kWrapperFileField], "/srv/Meine Seiten/ip(muster).htm");
    ASSERT_EQ(prompter_.boxes.size(), 1u);
    EXPECT_EQ(prompter_.boxes[0],
              (Box{'Q',
                   "Soll der Name der lokalen Wrapper-Datei (ip.htm)\rfür die hochzuladende Datei übernommen werden?\r\r"
                   "(Achten Sie bitte auf Gross-/Kleinschreibung)"}));
    // The path and the bracketed remark are gone: ip(muster).htm has become ip.htm. The Yes above
    // wrote it over the name set by Complete or a user, here an empty one.
    EXPECT_EQ(view_.fields[kRemoteNameField], "ip.htm");
    // Now it is the same name: no question.
    controller_->FieldLeft(kWrapperFileField);
    EXPECT_EQ(prompter_.boxes.size(), 1u);
}

TEST_F(PublisherTest, BrowsingForTheWrapperFile)
{
    ASSERT_TRUE(controller_->Start({}));
    view_.fields[kRemoteNameField] = "old.htm";
    // A chosen file, and No keeps the remote name.
    view_.dialogAnswer = "/srv/www/status.php";
    prompter_.answers = {false};
    controller_->BrowseWrapperFile();
    EXPECT_EQ(view_.fields[kWrapperFileField], "/srv/www/status.php");
    EXPECT_EQ(view_.fields[kRemoteNameField], "old.htm");
    // The first dialog gets an empty preset because the wrapper field was still empty; the second,
    // below, gets the path chosen here.
    EXPECT_EQ(view_.dialogs.back().first, "");
    // Cancel with a name preset keeps it and still suggests.
    view_.dialogAnswer.reset();
    prompter_.answers = {true};
    controller_->BrowseWrapperFile();
    EXPECT_EQ(view_.dialogs.back(), std::make_pair(std::string("/srv/www/status.php"), std::string()));
    EXPECT_EQ(view_.fields[kWrapperFileField], "/srv/www/status.php");
    EXPECT_EQ(view_.fields[kRemoteNameField], "status.php");
    // Two questions in all: one for the chosen file and one after the cancelled dialog.
    EXPECT_EQ(prompter_.boxes.size(), 2u);
    // Cancel without a preset name does nothing.
    view_.fields[kWrapperFileField].clear();
    controller_->BrowseWrapperFile();
    EXPECT_EQ(prompter_.boxes.size(), 2u);
}

TEST(SuggestedRemoteName, DropsTheRemarkBeforeTheExtension)
{
    // The folder goes first, then everything from the bracket to the last dot: ip(muster).v2.php
    // keeps ip and .php. Without an extension the bracket stays, and the blank before a bracket is
    // kept.
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/ip(muster).htm", "ip.htm"},
        {"/srv/ip (muster).htm", "ip .htm"},
        {"/srv/ip(muster).v2.php", "ip.php"},
        {"/srv/ip(muster)", "ip(muster)"},
        {"/srv/seite.htm", "seite.htm"},
        {"seite.htm", "seite.htm"},
        {"/srv/", ""},
        {"", ""},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(SuggestedRemoteName(path), name) << path;
}

TEST(TrayTip, NamesTheStateAndIsCutToSixtyThreeCharacters)
{
    EXPECT_EQ(TrayTip(1), "Farbeacon (deaktiviert)");
    EXPECT_EQ(TrayTip(2), "Farbeacon (aktiviert)");
    EXPECT_EQ(TrayTip(3), "Farbeacon (IP im Update)");
    // 60 characters of "ä" (two bytes each), a blank and the bracket: cut after 63 characters.
    std::string name;
    // The name alone is 120 bytes. A limit counted in bytes would cut inside the 32nd letter;
    // counted in characters it leaves room for three more, the blank, the bracket and the d.
    for (int i = 0; i < 60; ++i)
        name += "ä";
    const std::string tip = TrayTip(1, name);
    EXPECT_EQ(tip, name + " (d");
}

TEST_F(PublisherTest, TheCloseBoxHidesAndEndAsksFirst)
{
    StartActive(true);
    // False refuses the close: the window only hides and the program goes on in the tray, so there
    // is no question to ask.
    EXPECT_FALSE(controller_->QueryUnload(CloseReason::CloseBox));
    EXPECT_FALSE(view_.visible);
    EXPECT_THAT(prompter_.boxes, IsEmpty());

    // "&Ende" answered No does nothing.
    prompter_.answers = {false};
    controller_->EndClicked();
    EXPECT_THAT(prompter_.boxes, ElementsAre(Box{'Q',
                                                 "Wenn Sie Farbeacon jetzt beenden, können Ihre Internetverbindungen\r"
                                                 "nicht mehr überwacht werden!\r\rSoll Farbeacon wirklich beendet werden?",
                                                 true}));
    EXPECT_EQ(host_.quits, 0);
    EXPECT_TRUE(tray_.present);

    // While the request runs, a second question; No keeps the program.
    controller_->ManualUpdateClicked();
    // The answers are used in order: Yes to ending, No to ending while the request is active.
    prompter_.answers = {true, false};
    controller_->EndClicked();
    EXPECT_EQ(prompter_.boxes.back(), (Box{'Q', std::string(kStillActive), true}));
    EXPECT_EQ(host_.quits, 0);

    // Yes and Yes: the settings are saved, the request ends, the icon goes.
    view_.fields[kRemoteFolderField] = "www";
    // Changed directly in the view, so the saved file shows that the fields are read again at the
    // end.
    prompter_.answers = {true, true};
    controller_->EndClicked();
    EXPECT_EQ(host_.quits, 1);
    EXPECT_FALSE(echo_.IsRunning());
    EXPECT_FALSE(tray_.present);
    const PublisherSettings saved = PublisherSettings::Load(SettingsFile(dir_));
    EXPECT_EQ(saved, controller_->CurrentSettings());
    EXPECT_EQ(saved.remoteFolder, "www");
    EXPECT_EQ(saved.echoUrl, "http://127.0.0.1:8080/echo?client=Ab3dE5f") << "kept as stored";

    // The end of the session afterwards changes nothing more.
    fs::remove(SettingsFile(dir_));
    controller_->SessionEnding();
    EXPECT_FALSE(fs::exists(SettingsFile(dir_))) << "unloaded once";
}

TEST_F(PublisherTest, TheEndOfTheSessionSavesTheSettings)
{
    StartActive();
    view_.fields[kUserField] = "bob";
    controller_->SessionEnding();
    // The end of the session saves by itself, without a question, as no one may be there to
    // answer.
    EXPECT_EQ(PublisherSettings::Load(SettingsFile(dir_)).user, "bob");
    EXPECT_FALSE(tray_.present);
    EXPECT_EQ(host_.quits, 1);
    EXPECT_THAT(prompter_.boxes, IsEmpty());
}

TEST_F(PublisherTest, AnAnswerCutByTheProgramsEndIsDropped)
{
    StartActive(true);
    controller_->ManualUpdateClicked();
    // The user ends the program while the answer is read.
    echo_.onChunk = [this] {
        echo_.onChunk = nullptr;
        controller_->Unload();
    };
    echo_.Answer("203.0.113.7");
    // The body holds a complete, valid address, so it is the unload alone that keeps it from being
    // published.
    EXPECT_THAT(uploader_.addresses, IsEmpty());
    EXPECT_THAT(view_.statusTexts, IsEmpty());
}

TEST_F(PublisherTest, TheButtonsOpenHelpAndTheMakersPage)
{
    // The controller has not been started in this test, so these handlers must work without a
    // start.
    controller_->MakerBannerClicked();
    EXPECT_THAT(shell_.opened, ElementsAre(std::string(kMakerWebAddress)));
    view_.visible = false;
    controller_->TrayIconClicked();
    EXPECT_TRUE(view_.visible);
    view_.SetStatusText("x");
    // The marker text set above is wiped by this click, which leaves an empty status.
    controller_->OptionClicked();
    EXPECT_EQ(view_.Status(), "");
}

} // namespace
} // namespace farbeacon
