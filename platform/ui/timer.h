// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// A window-thread timer. It fires only while enabled and with an interval
// above 0: an interval of 0 means off (a 0 ms QTimer would fire at every turn
// of the event loop, and settings that compute an interval can give 0).
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace ui {

class Timer : public QObject {
public:
    // Starts disabled, with an interval of 0.
    explicit Timer(QObject* parent = nullptr);

    // In milliseconds; a different interval starts the count anew.
    void SetInterval(int milliseconds);
    int Interval() const { return interval_; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    // Enabled and with an interval above 0.
    bool Running() const { return timer_.isActive(); }
    // Milliseconds to the next tick; -1 when not running.
    int RemainingTime() const { return timer_.remainingTime(); }

    // Runs at every tick; it may change or end the timer.
    std::function<void()> OnTimer;

private:
    void Restart();

    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = false;
};

} // namespace ui
