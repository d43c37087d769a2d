// The strip of edition 1.1's main window that serves a check: its progress
// bar, "Stop" (ends the check after the current message) and "View" (shows or
// hides the "Retrieval Status" window). Hidden except during a check.
#pragma once

#include "ntg/edition11/edition11_jobs.h"

#include <QWidget>

#include <functional>

class QProgressBar;
class QPushButton;

namespace ntg::edition11 {

class StatusPanel : public QWidget, public CheckPanel {
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    void SetVisible(bool visible) override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void StepProgress() override;

    std::function<void()> OnStop;
    std::function<void()> OnView;

private:
    QProgressBar* progress_;
    QPushButton* stop_;
    QPushButton* view_;
};

} // namespace ntg::edition11
