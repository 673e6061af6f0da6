#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quillmet {

// Work scheduled on a clock. Destroying the handle cancels the work: it never
// runs afterwards, even when its time has already come.
class ScheduledWork {
public:
    virtual ~ScheduledWork() = default;
};

// Where the stores read the time and schedule their delayed work, so tests can
// run countdowns without sleeping.
class Clock {
public:
    using Date = std::chrono::system_clock::time_point;
    using Duration = std::chrono::nanoseconds;

    // What measures a delay: `monotonic` stops while the computer sleeps, `boot`
    // keeps counting, so a wait that passed during sleep ends right after wake.
    enum class Kind { monotonic, boot };

    virtual ~Clock() = default;

    // The wall-clock time.
    virtual Date now() const = 0;
    // Time since the computer started, sleep included.
    virtual Duration bootTime() const = 0;

    // Runs `work` once, on the thread that called this (the main thread), after
    // `delay` measured on `kind`. A delay that is not positive runs at the next turn.
    [[nodiscard]] virtual std::unique_ptr<ScheduledWork> schedule(Duration delay, Kind kind,
                                                                  std::function<void()> work) = 0;

    // Seconds as a clock duration (rounded to the nanosecond).
    static Duration seconds(double value) {
        return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
    }
};

} // namespace quillmet
