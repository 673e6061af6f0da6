#pragma once

#include "Clock.h"

namespace quillmet {

// The real clocks. Work runs from the Qt event loop of the scheduling thread;
// the boot clock's delays use a CLOCK_BOOTTIME timer, which fires right after
// wake when its time passed during sleep.
class SystemClock : public Clock {
public:
    Date now() const override;
    Duration bootTime() const override;
    std::unique_ptr<ScheduledWork> schedule(Duration delay, Kind kind, std::function<void()> work) override;
};

} // namespace quillmet
