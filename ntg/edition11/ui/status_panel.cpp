/*
 * Lays out a stretching progress bar with two buttons beside it, forwards the clicks to the OnStop
 * and OnView callbacks, and starts hidden until SetVisible(true).
 */
#include "ntg/edition11/ui/status_panel.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace ntg::edition11 {

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatusPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("RetrievalProgressBar"));
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    stop_->setObjectName(QStringLiteral("StopButton"));
    view_ = new QPushButton(QStringLiteral("View"), this);
    view_->setObjectName(QStringLiteral("ShowStatusButton"));
    layout->addWidget(progress_, 1);
    layout->addWidget(stop_);
    layout->addWidget(view_);
    connect(stop_, &QPushButton::clicked, this, [this] {
        // An empty std::function throws when called, so a click before a handler is set has to be
        // ignored.
        if (OnStop) OnStop();
    });
    connect(view_, &QPushButton::clicked, this, [this] {
        if (OnView) OnView();
    });
    hide();
}

void StatusPanel::SetVisible(bool visible) { setVisible(visible); }

// A range of 0 to 0 would make the bar a busy indicator: an empty mailbox leaves it empty instead.
void StatusPanel::SetProgressMaximum(int maximum) { progress_->setRange(0, std::max(maximum, 1)); }

void StatusPanel::SetProgressPosition(int position) { progress_->setValue(position); }

void StatusPanel::StepProgress() {
    // Stops at the maximum. A reset QProgressBar holds minimum - 1, here -1; raising that to 0
    // first makes the first step show 1 and not 0.
    if (progress_->value() < progress_->maximum()) progress_->setValue(std::max(progress_->value(), 0) + 1);
}

} // namespace ntg::edition11
