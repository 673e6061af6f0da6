#pragma once

#include "Clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace quillmet {

// A clock that moves only when told to, for tests. Scheduled work runs inside
// advance(), in the order of its due times (then of scheduling).
class ManualClock : public Clock {
public:
    explicit ManualClock(Date start = Date(std::chrono::seconds(1'773'500'000)));

    Date now() const override { return now_; }
    Duration bootTime() const override { return boot_; }
    std::unique_ptr<ScheduledWork> schedule(Duration delay, Kind kind, std::function<void()> work) override;

    // Moves every clock forward, running the work that comes due on the way.
    void advance(Duration step);
    void advance(double seconds) { advance(Clock::seconds(seconds)); }
    // The computer sleeps for `step`: the wall and boot clocks move, the
    // monotonic one does not; boot-clock work due meanwhile runs at once (wake).
    void sleepSystem(Duration step);
    // Sets the wall clock alone (a clock change); nothing runs.
    void setNow(Date date) { now_ = date; }

    // Work scheduled and neither run nor cancelled.
    size_t scheduledCount() const { return entries_.size(); }

private:
    struct Entry;
    class Work;
    using Key = std::pair<Duration, uint64_t>;

    void run(Duration monotonicTarget, Duration bootTarget, Duration wallStep);

    Date now_;
    Duration boot_{std::chrono::hours(1)};
    Duration monotonic_{std::chrono::hours(1)};
    uint64_t sequence_ = 0;
    std::map<uint64_t, std::shared_ptr<Entry>> entries_;
};

} // namespace quillmet
