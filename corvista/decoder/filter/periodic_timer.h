// The decoder filter's sense of time for still pictures: a millisecond tick count (as a 32-bit
// counter that wraps, compared by differences) and a timer thread that calls a routine at a
// fixed period. Tests drive both with ManualTicks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvista {

class TickSource {
public:
    virtual ~TickSource() = default;
    // Milliseconds since some moment.
    virtual std::uint32_t Now() = 0;
    // Returns once Now() has reached `deadline`, or once `cancelled` is set and Wake() called.
    virtual void WaitUntil(std::uint32_t deadline, const std::atomic<bool>& cancelled) = 0;
    // Wakes every WaitUntil, so that each sees its `cancelled` flag.
    virtual void Wake() = 0;
};

// The monotonic clock of the system.
class SystemTicks final : public TickSource {
public:
    std::uint32_t Now() override;
    void WaitUntil(std::uint32_t deadline, const std::atomic<bool>& cancelled) override;
    void Wake() override;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
};

// Ticks that move only when told, for tests.
class ManualTicks final : public TickSource {
public:
    explicit ManualTicks(std::uint32_t start = 0) : now_(start) {}

    std::uint32_t Now() override { return now_.load(); }
    void WaitUntil(std::uint32_t deadline, const std::atomic<bool>& cancelled) override;
    void Wake() override;

    // Moves the ticks on and wakes the waits that are due.
    void Advance(std::uint32_t milliseconds);
    // True when, within `timeout`, exactly `waiters` threads wait for deadlines still to come:
    // every timer has run the ticks that were due and sleeps again.
    bool WaitIdle(std::size_t waiters, std::chrono::milliseconds timeout);

private:
    bool Due(std::uint32_t deadline) const;

    std::atomic<std::uint32_t> now_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint32_t> deadlines_; // of the threads waiting, under mutex_
};

// Calls a routine every `period` milliseconds on a thread of its own, from one period after
// its creation. Ticks missed while the routine ran late are dropped, not made up.
class PeriodicTimer {
public:
    PeriodicTimer(std::shared_ptr<TickSource> ticks, std::uint32_t period, std::function<void()> tick);
    // Cancels and waits for the thread: not from within the routine, and not while holding a
    // lock the routine takes.
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // No tick starts after this; one that runs goes on. Does not wait for it.
    void Cancel();

private:
    void Run();

    const std::shared_ptr<TickSource> ticks_;
    const std::uint32_t period_;
    const std::function<void()> tick_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

} // namespace corvista
