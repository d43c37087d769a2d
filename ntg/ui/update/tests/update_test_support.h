// A view that remembers what the update check showed, for the tests of the check.
#pragma once

#include "ntg/ui/update/update_check.h"

#include <string>
#include <vector>

namespace ntg::testing {

// Setters and Close write to one shared list, so a test can check the order of calls across
// different controls, not just their last values.
class RecordingUpdateView : public UpdateView {
public:
    void SetStatus(const std::string& text) override { Note("status " + text); }
    void SetProgress(int position) override { Note("progress " + std::to_string(position)); }
    void SetButtonCaption(const std::string& text) override {
        caption = text;
        Note("caption " + text);
    }
    void SetButtonEnabled(bool enabled) override { Note(enabled ? "button on" : "button off"); }
    void SetBusy(bool busy) override { Note(busy ? "busy" : "not busy"); }
    void SetTimerActive(bool active) override {
        timer = active;
        Note(active ? "timer on" : "timer off");
    }
    void Close() override { Note("close"); }

    // Start, run without a translation, adds "status Checking....", "progress 20", "timer on",
    // "button off" and "busy", in that order.
    std::vector<std::string> events;  // in order
    std::string caption;
    bool timer = false;

private:
    void Note(std::string event) { events.push_back(std::move(event)); }
};

} // namespace ntg::testing
