#include "ntg/engine/seams/headless.h"

namespace ntg {

void HeadlessJobHost::Post(std::function<void()> event) { events_.push_back(std::move(event)); }

void HeadlessJobHost::ProcessMessages() {
    ++pumps_;
    if (OnPump) OnPump();
    // Only what was waiting when the pump began: an event that posts another
    // must not keep this call from returning.
    std::deque<std::function<void()>> waiting;
    waiting.swap(events_);
    for (auto& event : waiting) event();
}

void HeadlessJobHost::Sleep(std::chrono::milliseconds duration) {
    sleeps_.push_back(duration);
    ProcessMessages();
}

void MemoryStatusTaskWindow::SetDescription(const std::string& text) {
    description_ = text;
    descriptions_.push_back(text);
}

int MemoryStatusTaskWindow::AddTask(const std::string& caption) {
    tasks_.push_back({caption, TaskImage::None, ""});
    return static_cast<int>(tasks_.size()) - 1;
}

void MemoryStatusTaskWindow::SetTask(int index, TaskImage image, const std::string& status) {
    if (index < 0 || index >= TaskCount()) return;
    tasks_[static_cast<std::size_t>(index)].image = image;
    tasks_[static_cast<std::size_t>(index)].status = status;
}

void MemoryStatusViews::SetStatusText(const std::string& text) {
    statusText_ = text;
    if (!text.empty()) statusTexts_.push_back(text);
}

void MemoryStatusViews::ClearSelection(MessageBox box) {
    clearedSelections_.push_back(box);
    selected_[Slot(box)] = 0;
}

std::string MemoryStatusViews::ModeCaption(int item) const {
    const auto caption = modeCaptions_.find(item);
    return caption == modeCaptions_.end() ? std::string() : caption->second;
}

void MemoryStatusViews::SetModeCaption(int item, const std::string& caption) { modeCaptions_[item] = caption; }

void MemoryStatusViews::SetTrayState(TrayState state) {
    tray_ = state;
    trayStates_.push_back(state);
}

void RecordingPrompter::Warning(const std::string& text, const std::string& caption) {
    boxes_.push_back({Kind::Warning, text, caption});
}

void RecordingPrompter::Error(const std::string& text, const std::string& caption) {
    boxes_.push_back({Kind::Error, text, caption});
}

void RecordingPrompter::Information(const std::string& text, const std::string& caption) {
    boxes_.push_back({Kind::Information, text, caption});
}

bool RecordingPrompter::YesNo(const std::string& text, const std::string& caption) {
    boxes_.push_back({Kind::YesNo, text, caption});
    return answer;
}

} // namespace ntg
