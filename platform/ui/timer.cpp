#include "platform/ui/timer.h"

namespace ui {

Timer::Timer(QObject* parent) : QObject(parent)
{
    // A coarse timer may tick up to 5 % off: minutes early on the check's hour-long interval.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer) {
            const auto handler = OnTimer; // the handler may change or end the timer
            handler();
        }
    });
}

void Timer::SetInterval(int milliseconds)
{
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    Restart();
}

void Timer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Restart();
}

void Timer::Restart()
{
    timer_.stop();
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}

} // namespace ui
