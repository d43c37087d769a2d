// ntg/engine/seams: the interfaces through which the engine reaches the windows, and a headless host.
// Uses the standard library only; every other engine folder may use it.
//
// The engine's ways back to the window layer. The engine calls these small
// interfaces; the window layer implements them and tests fake them, so no
// engine code needs a window library.
#pragma once

#include <chrono>
#include <string>

namespace ntg {

// Message boxes: task-modal, without an owner window unless the window layer
// chooses one. Texts arrive translated.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void Warning(const std::string& text, const std::string& caption) = 0;
    virtual void Error(const std::string& text, const std::string& caption) = 0;
    virtual void Information(const std::string& text, const std::string& caption) = 0;
    // True for "Yes".
    virtual bool YesNo(const std::string& text, const std::string& caption) = 0;
};

// The two message tables, as the pages that show them are named.
enum class MessageBox { InBox, DelBox };

// The tray icon: idle, or cycling through the pictures of a running job.
enum class TrayState { Idle, Checking, Processing };

// What the windows show of the engine's state. Only the caption is needed by
// every implementer; the rest defaults to nothing, for views without them.
class StatusViews {
public:
    virtual ~StatusViews() = default;
    // The main window's caption.
    virtual void SetWindowCaption(const std::string& caption) = 0;
    // The main window's status bar (one simple panel); empty clears it.
    virtual void SetStatusText(const std::string& /*text*/) {}
    virtual void SetTrayState(TrayState /*state*/) {}
    // The page of that box forgets its marked rows (its selection count becomes 0).
    virtual void ClearSelection(MessageBox /*box*/) {}
    // The in-box page rebuilds its account tabs after a check.
    virtual void RebuildAccountTabs() {}
    // The number of rows marked on the page of that box.
    virtual int SelectedCount(MessageBox /*box*/) const { return 0; }
    // An item of the main window's mode list (0 the in-box, 1 the DelBox).
    virtual std::string ModeCaption(int /*item*/) const { return {}; }
    virtual void SetModeCaption(int /*item*/, const std::string& /*caption*/) {}
};

// The picture of a task line in the status window.
enum class TaskImage { None = -1, Done = 0, Failed = 2 };

// The status window in which the check and the processing show their
// progress: a description of the current step, a progress bar, the Stop
// button and the list of tasks (one line per account).
class StatusTaskWindow {
public:
    virtual ~StatusTaskWindow() = default;
    virtual void SetDescription(const std::string& text) = 0;
    virtual std::string Description() const = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void StepProgress() = 0;
    virtual void SetStopEnabled(bool enabled) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void ClearTasks() = 0;
    // Appends a task line without picture and status; returns its index.
    virtual int AddTask(const std::string& caption) = 0;
    virtual void SetTask(int index, TaskImage image, const std::string& status) = 0;
    virtual int TaskCount() const = 0;
};

// The step log of edition 1.1's check and processing (its "Retrieval
// Status" window): one line per step, a caption and, once known, a status
// ("Ok", "Error", "Done"), beside the account being served.
class StepLog {
public:
    virtual ~StepLog() = default;
    // Appends a line without status; returns its index.
    virtual int AddLine(const std::string& caption) = 0;
    virtual void SetStatus(int line, const std::string& status) = 0;
    // Brings the line into view.
    virtual void ScrollTo(int line) = 0;
    // Scrolls the log down by that many pixels.
    virtual void ScrollBy(int pixels) = 0;
    // Empties the log.
    virtual void Clear() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The account information beside the log.
    virtual void SetAccountDescription(const std::string& description) = 0;
    virtual void SetMessageCount(const std::string& count) = 0;
    virtual void SetTotalSize(const std::string& size) = 0;
};

// Lets the windows live while a job runs on the window thread: jobs hand
// control back after every step, so Stop, Hide and repainting keep working.
// Whatever runs from here may call back into the engine; the engine's job
// guard keeps a second job from starting meanwhile.
class JobHost {
public:
    virtual ~JobHost() = default;
    // Handles the window events that are waiting.
    virtual void ProcessMessages() = 0;
    // Waits, handling window events meanwhile.
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
    // The hour-glass cursor while true.
    virtual void SetBusy(bool busy) = 0;
};

// The time of day, replaceable in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() const = 0;
};

} // namespace ntg
