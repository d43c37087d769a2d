// Recording stand-ins for the window's side of the publishing cycle (farbeacon/publisher.h).
#pragma once

#include "farbeacon/publisher.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace farbeacon::fakes {

// Unlike a real box, this one runs no handler when its tick changes, so a start of the controller
// can tick and arm it without an entry being written through the box.
struct FakeCheckBox : CheckBox {
    bool Checked() const override { return checked; }
    void SetChecked(bool value) override { checked = value; }
    bool Armed() const override { return armed; }
    void Arm() override { armed = true; }
    bool checked = false;
    bool armed = false;
};

// The window's controls; a change runs the controller's handler, as the window's signals do.
struct FakeView : PublisherView {
    void SetStatusText(const std::string& text) override { statusTexts.push_back(text); }
    void SetCaption(const std::string& text) override { caption = text; }
    // A field number out of range throws; a negative one turns into a huge index and throws too.
    std::string FieldText(int field) const override { return fields.at(static_cast<std::size_t>(field)); }
    void SetFieldText(int field, const std::string& text) override
    {
        std::string& stored = fields.at(static_cast<std::size_t>(field));
        // Equal text ends here, so the handler runs on real changes only, and a handler that
        // writes the same text back does not call itself again.
        if (stored == text)
            return;
        stored = text;
        if (controller)
            controller->FieldChanged(field);
    }
    bool NetworkAccess() const override { return network; }
    // The three mode setters only store the value; no controller handler hears of them.
    void SetNetworkAccess(bool value) override { network = value; }
    bool TimerMode() const override { return timer; }
    void SetTimerMode(bool value) override { timer = value; }
    bool Passive() const override { return passive; }
    void SetPassive(bool value) override { passive = value; }
    bool PublisherActive() const override { return active; }
    void SetPublisherActive(bool value) override
    {
        if (active == value)
            return;
        // Stored before the handler runs, so the handler reads the state just clicked. Repeated
        // values have returned above, as a real check box sends no signal for them.
        active = value;
        if (controller)
            controller->PublisherActiveClicked();
    }
    // The reference points into the view itself, so it stays valid when a test assigns a new
    // FakeView to the same object.
    CheckBox& AutostartBox() override { return autostart; }
    void ShowWindow() override { visible = true; }
    void HideWindow() override { visible = false; }
    std::optional<std::string> ChooseWrapperFile(const std::string& preset, const std::string& folder) override
    {
        // Each call records the preset name first and the folder second. The answer is not used
        // up: it serves later calls too until a test changes it, and an empty one stands for
        // Cancel.
        dialogs.emplace_back(preset, folder);
        return dialogAnswer;
    }

    std::string Status() const { return statusTexts.empty() ? "" : statusTexts.back(); }
    void Complete()
    {
        // Writes the fields directly, past SetFieldText, so no FieldChanged arrives that would
        // switch the publisher off. The second field, the folder, stays empty, which is still a
        // complete set.
        fields = {"ftp.example.org", "", "alice", "secret", "/srv/ip(muster).htm", "ip.htm"};
    }

    // Not owned. While it is null the setters only store, which the fixtures use before a
    // controller exists and while one is torn down.
    PublisherController* controller = nullptr;
    std::array<std::string, kFtpFieldCount> fields;
    bool network = false;
    bool timer = false;
    bool passive = false;
    bool active = false;
    bool visible = false;
    std::string caption;
    std::vector<std::string> statusTexts;
    FakeCheckBox autostart;
    std::optional<std::string> dialogAnswer;
    std::vector<std::pair<std::string, std::string>> dialogs;
};

struct FakeTray : TrayIconView {
    void AddTrayIcon(const std::string& tip) override
    {
        present = true;
        added.push_back(tip);
    }
    void ShowTrayIcon(int icon, const std::string& tip) override { shown.emplace_back(icon, tip); }
    // Only the flag goes; the recorded tips stay for the test to look at.
    void RemoveTrayIcon() override { present = false; }
    bool present = false;
    std::vector<std::string> added;
    std::vector<std::pair<int, std::string>> shown;
};

struct Box {
    char kind; // W(arning), E(rror), I(nformation), Q(uestion)
    std::string text;
    // Stays false for the three plain messages, so a test can compare them with a Box of kind and
    // text alone.
    bool noIsDefault = false;
    bool operator==(const Box&) const = default;
};

struct FakePrompter : Prompter {
    void Warning(const std::string& text) override { boxes.push_back({'W', text}); }
    void Error(const std::string& text) override { boxes.push_back({'E', text}); }
    void Information(const std::string& text) override { boxes.push_back({'I', text}); }
    bool YesNo(const std::string& text, bool noIsDefault) override
    {
        boxes.push_back({'Q', text, noIsDefault});
        EXPECT_FALSE(answers.empty()) << "unexpected question: " << text;
        // A question without a prepared answer has failed the test already; returning No here
        // avoids taking from an empty queue.
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<Box> boxes;
    std::deque<bool> answers;
};

struct FakeShell : Shell {
    void ShellOpen(const std::string& target, ShowMode) override { opened.push_back(target); }
    std::vector<std::string> opened;
};

struct FakeHost : PublisherHost {
    void PumpEvents() override
    {
        // Counted before the hook runs, so a hook that looks at the count sees the current pump
        // included.
        ++pumps;
        if (onPump)
            onPump();
    }
    void Beep() override { ++beeps; }
    bool AnotherInstanceRuns() override { return another; }
    void Quit() override { ++quits; }
    int pumps = 0;
    int beeps = 0;
    int quits = 0;
    bool another = false;
    std::function<void()> onPump;
};

struct FakeAddresses : AddressSource {
    std::vector<std::string> LocalIPv4Addresses() override
    {
        ++calls;
        return list;
    }
    // Loopback alone is not public, so a test that wants an address found has to set the list.
    std::vector<std::string> list{"127.0.0.1"};
    int calls = 0;
};

// Records what would be uploaded, and shows the tray's update state as the upload does;
// `during` runs while the update shows.
struct FakeUploader : Uploader {
    void Upload(std::string_view address, const PublisherSettings& settings, const UploadViews& views) override
    {
        addresses.emplace_back(address);
        // A copy, so settings changed by the hook or afterwards do not alter what was recorded.
        lastSettings = settings;
        views.tray.SetTrayState(true);
        if (during)
            during();
        // Comes after the hook, so one upload leaves two tray entries: the update state, then the
        // state that follows from the publisher's switch.
        views.tray.SetTrayState(false);
    }
    std::vector<std::string> addresses;
    PublisherSettings lastSettings;
    std::function<void()> during;
};

struct FixedClock : Clock {
    std::string TimeOfDay() const override { return "12:00:00"; }
};

} // namespace farbeacon::fakes
