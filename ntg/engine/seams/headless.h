// The engine's jobs without windows: a job host whose event loop is a queue
// of callbacks, and status views, a status window and a prompter that only
// remember what they were given. The tests drive the jobs through these; a
// command-line front end could do the same.
#pragma once

#include "ntg/engine/seams/seams.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ntg {

// Window events are callbacks: Post queues one, ProcessMessages runs what is
// queued (events posted meanwhile wait for the next call).
class HeadlessJobHost : public JobHost {
public:
    void Post(std::function<void()> event);
    // Runs first on every ProcessMessages: a user who watches the job and acts.
    std::function<void()> OnPump;

    void ProcessMessages() override;
    // Does not wait: records the duration and handles the waiting events.
    void Sleep(std::chrono::milliseconds duration) override;
    void SetBusy(bool busy) override { busy_ = busy; }

    bool Busy() const { return busy_; }
    int Pumps() const { return pumps_; }
    const std::vector<std::chrono::milliseconds>& Sleeps() const { return sleeps_; }

private:
    std::deque<std::function<void()>> events_;
    std::vector<std::chrono::milliseconds> sleeps_;
    bool busy_ = false;
    int pumps_ = 0;
};

struct TaskLine {
    std::string caption;
    TaskImage image = TaskImage::None;
    std::string status;
};

class MemoryStatusTaskWindow : public StatusTaskWindow {
public:
    void SetDescription(const std::string& text) override;
    std::string Description() const override { return description_; }
    void SetProgressMaximum(int maximum) override { progressMaximum_ = maximum; }
    void SetProgressPosition(int position) override { progressPosition_ = position; }
    void StepProgress() override { ++progressPosition_; }
    void SetStopEnabled(bool enabled) override { stopEnabled_ = enabled; }
    void SetVisible(bool visible) override { visible_ = visible; }
    void ClearTasks() override { tasks_.clear(); }
    int AddTask(const std::string& caption) override;
    void SetTask(int index, TaskImage image, const std::string& status) override;
    int TaskCount() const override { return static_cast<int>(tasks_.size()); }

    // Every description shown, in order.
    const std::vector<std::string>& Descriptions() const { return descriptions_; }
    const std::vector<TaskLine>& Tasks() const { return tasks_; }
    int ProgressMaximum() const { return progressMaximum_; }
    int ProgressPosition() const { return progressPosition_; }
    bool StopEnabled() const { return stopEnabled_; }
    bool Visible() const { return visible_; }

private:
    std::string description_;
    std::vector<std::string> descriptions_;
    std::vector<TaskLine> tasks_;
    int progressMaximum_ = 100;
    int progressPosition_ = 0;
    bool stopEnabled_ = false;
    bool visible_ = false;
};

class MemoryStatusViews : public StatusViews {
public:
    void SetWindowCaption(const std::string& caption) override { caption_ = caption; }
    void SetStatusText(const std::string& text) override;
    void SetTrayState(TrayState state) override;
    void ClearSelection(MessageBox box) override;
    void RebuildAccountTabs() override { ++tabRebuilds_; }
    int SelectedCount(MessageBox box) const override { return selected_[Slot(box)]; }
    std::string ModeCaption(int item) const override;
    void SetModeCaption(int item, const std::string& caption) override;

    // The user marks rows on a page.
    void SetSelectedCount(MessageBox box, int count) { selected_[Slot(box)] = count; }

    const std::string& Caption() const { return caption_; }
    const std::string& StatusText() const { return statusText_; }
    // Every non-empty status text, in order.
    const std::vector<std::string>& StatusTexts() const { return statusTexts_; }
    TrayState Tray() const { return tray_; }
    const std::vector<TrayState>& TrayStates() const { return trayStates_; }
    const std::vector<MessageBox>& ClearedSelections() const { return clearedSelections_; }
    int TabRebuilds() const { return tabRebuilds_; }

private:
    std::string caption_;
    std::string statusText_;
    std::vector<std::string> statusTexts_;
    TrayState tray_ = TrayState::Idle;
    std::vector<TrayState> trayStates_;
    std::vector<MessageBox> clearedSelections_;
    int tabRebuilds_ = 0;
    int selected_[2] = {0, 0};
    std::map<int, std::string> modeCaptions_;

    static int Slot(MessageBox box) { return box == MessageBox::InBox ? 0 : 1; }
};

// Remembers every box; questions get `answer`.
class RecordingPrompter : public Prompter {
public:
    enum class Kind { Warning, Error, Information, YesNo };
    struct Box {
        Kind kind;
        std::string text;
        std::string caption;
    };

    void Warning(const std::string& text, const std::string& caption) override;
    void Error(const std::string& text, const std::string& caption) override;
    void Information(const std::string& text, const std::string& caption) override;
    bool YesNo(const std::string& text, const std::string& caption) override;

    const std::vector<Box>& Boxes() const { return boxes_; }
    bool answer = false;

private:
    std::vector<Box> boxes_;
};

class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
};

} // namespace ntg
