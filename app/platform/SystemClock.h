#pragma once

#include "Clock.h"

#include <memory>

namespace quillmet {

// The real clocks. Work runs from the Qt event loop of the scheduling thread;
// the boot clock's delays share one CLOCK_BOOTTIME timer set to the earliest of
// them, which fires right after wake when its time passed during sleep: a
// thousand countdowns cost one descriptor, not a thousand.
class SystemClock : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    Date now() const override;
    Duration bootTime() const override;
    std::unique_ptr<ScheduledWork> schedule(Duration delay, Kind kind, std::function<void()> work) override;

    // Boot-clock work scheduled and neither run nor cancelled.
    size_t bootWorkCount() const;

    class BootQueue;

private:
    std::shared_ptr<BootQueue> bootQueue_;
};

} // namespace quillmet
