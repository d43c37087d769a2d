/*
 * Runs a routine at a steady pace on a thread of its own, against the system's monotonic clock or
 * ticks moved by hand. The thread sleeps in its tick source until a deadline, runs the routine and
 * sets the next deadline. Cancelling sets the flag first and then wakes the source, whose mutex
 * keeps a thread about to sleep from missing the wake.
 */
#include "corvista/decoder/filter/periodic_timer.h"

#include <algorithm>

namespace corvista {

namespace {

// Whether tick `now` has reached `deadline` on a counter that wraps.
bool Reached(std::uint32_t now, std::uint32_t deadline)
{
    // The signed difference stays right across the wrap while the two lie less than 2^31 ms apart:
    // now 5 against deadline 0xFFFFFFF0 gives 21, reached; the reverse gives -21, not yet.
    return static_cast<std::int32_t>(now - deadline) >= 0;
}

} // namespace

// --- SystemTicks -----------------------------------------------------------------------------

std::uint32_t SystemTicks::Now()
{
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void SystemTicks::WaitUntil(std::uint32_t deadline, const std::atomic<bool>& cancelled)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        const std::uint32_t now = Now();
        if (cancelled.load() || Reached(now, deadline))
            return;
        wake_.wait_for(lock, std::chrono::milliseconds(deadline - now));
    }
}

void SystemTicks::Wake()
{
    // Under the lock, so that a wait that has just seen its flag clear is already waiting.
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

// --- ManualTicks -----------------------------------------------------------------------------

bool ManualTicks::Due(std::uint32_t deadline) const
{
    return Reached(now_.load(), deadline);
}

void ManualTicks::WaitUntil(std::uint32_t deadline, const std::atomic<bool>& cancelled)
{
    std::unique_lock lock(mutex_);
    deadlines_.push_back(deadline);
    changed_.notify_all();
    changed_.wait(lock, [&] { return cancelled.load() || Due(deadline); });
    deadlines_.erase(std::find(deadlines_.begin(), deadlines_.end(), deadline));
    changed_.notify_all();
}

void ManualTicks::Wake()
{
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

void ManualTicks::Advance(std::uint32_t milliseconds)
{
    std::lock_guard lock(mutex_);
    now_.fetch_add(milliseconds);
    changed_.notify_all();
}

bool ManualTicks::WaitIdle(std::size_t waiters, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        // A due waiter stays listed until its thread has run again, so the count alone would
        // report idle too early, straight after Advance.
        return deadlines_.size() == waiters &&
               std::none_of(deadlines_.begin(), deadlines_.end(), [&](std::uint32_t d) { return Due(d); });
    });
}

// --- PeriodicTimer ---------------------------------------------------------------------------

PeriodicTimer::PeriodicTimer(std::shared_ptr<TickSource> ticks, std::uint32_t period, std::function<void()> tick)
    : ticks_(std::move(ticks)), period_(period), tick_(std::move(tick)), thread_([this] { Run(); })
{
}

PeriodicTimer::~PeriodicTimer()
{
    Cancel();
    thread_.join();
}

void PeriodicTimer::Cancel()
{
    cancelled_ = true;
    ticks_->Wake();
}

void PeriodicTimer::Run()
{
    std::uint32_t next = ticks_->Now() + period_;
    for (;;) {
        ticks_->WaitUntil(next, cancelled_);
        if (cancelled_.load())
            return;
        tick_();
        // Counting from the last deadline keeps a late tick from causing drift. With period 100
        // and deadline 1100, a routine ending at 1130 leaves 1200; one ending at 1250 gives 1350.
        next += period_;
        if (const std::uint32_t now = ticks_->Now(); Reached(now, next))
            next = now + period_;
    }
}

} // namespace corvista
