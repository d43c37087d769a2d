// ntg/ui: the anti-spam client's windows, over platform/ui and the engine.
//
// What the engine shows of its state, on the real windows: the main window's
// caption, status bar, tray icon and mode captions, and the pages' marks and
// account tabs (MainWindowViews); and the status window, which is made after
// the engine and reached through StatusTaskRelay until then. Both hold their
// windows weakly: a window that is gone shows nothing.
#pragma once

#include "ntg/engine/seams/seams.h"

#include <QPointer>

namespace ntg {

class DelboxFrame;
class GorselWindow;
class InboxFrame;
class StatusTaskForm;

class MainWindowViews : public StatusViews {
public:
    QPointer<GorselWindow> window;
    QPointer<InboxFrame> inbox;
    QPointer<DelboxFrame> delbox;

    void SetWindowCaption(const std::string& caption) override;
    void SetStatusText(const std::string& text) override;
    void SetTrayState(TrayState state) override;
    void ClearSelection(MessageBox box) override;
    void RebuildAccountTabs() override;
    int SelectedCount(MessageBox box) const override;
    std::string ModeCaption(int item) const override;
    void SetModeCaption(int item, const std::string& caption) override;
};

class StatusTaskRelay : public StatusTaskWindow {
public:
    QPointer<StatusTaskForm> form;

    void SetDescription(const std::string& text) override;
    std::string Description() const override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void StepProgress() override;
    void SetStopEnabled(bool enabled) override;
    void SetVisible(bool visible) override;
    void ClearTasks() override;
    int AddTask(const std::string& caption) override;
    void SetTask(int index, TaskImage image, const std::string& status) override;
    int TaskCount() const override;
};

} // namespace ntg
