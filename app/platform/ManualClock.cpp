/*
 * Keeps a wall, a boot and a monotonic time that move only on request, and runs scheduled work as
 * they pass its due time. schedule() stores an entry on the clock of its kind and returns a handle
 * whose destruction erases it. advance() and sleepSystem() both end in run(), which works in boot
 * time and stops at each due entry on the way to its targets.
 */
#include "ManualClock.h"

#include <optional>
#include <vector>

namespace quillmet {

struct ManualClock::Entry {
    Kind kind;
    Duration due; // on the clock of `kind`
    uint64_t sequence;
    std::function<void()> work;
};

class ManualClock::Work : public ScheduledWork {
public:
    Work(ManualClock& clock, std::weak_ptr<Entry> entry, uint64_t sequence)
        : clock_(clock), entry_(std::move(entry)), sequence_(sequence) {}
    ~Work() override {
        // The weak pointer expires once the work has started or the clock is gone, so a handle
        // destroyed later touches nothing.
        if (!entry_.expired()) clock_.entries_.erase(sequence_);
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

private:
    ManualClock& clock_;
    std::weak_ptr<Entry> entry_;
    uint64_t sequence_;
};

ManualClock::ManualClock(Date start) : now_(start) {}

std::unique_ptr<ScheduledWork> ManualClock::schedule(Duration delay, Kind kind, std::function<void()> work) {
    if (delay < Duration::zero()) delay = Duration::zero();
    const uint64_t sequence = ++sequence_;
    const Duration base = kind == Kind::boot ? boot_ : monotonic_;
    auto entry = std::make_shared<Entry>(Entry{kind, base + delay, sequence, std::move(work)});
    entries_[sequence] = entry;
    return std::make_unique<Work>(*this, entry, sequence);
}

void ManualClock::advance(Duration step) {
    if (step < Duration::zero()) step = Duration::zero();
    run(monotonic_ + step, boot_ + step, step);
}

void ManualClock::sleepSystem(Duration step) {
    if (step < Duration::zero()) step = Duration::zero();
    now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step);
    // Moved before run(), so that the sleep counts in its lag.
    boot_ += step;
    run(monotonic_, boot_, Duration::zero());
}

void ManualClock::run(Duration monotonicTarget, Duration bootTarget, Duration wallStep) {
    // Every clock moves by the same amount up to each due time; the monotonic
    // clock may lag behind the boot clock after a sleep.
    const Duration lag = boot_ - monotonic_;
    const Date wallStart = now_;
    const Duration bootStart = boot_;
    for (;;) {
        std::shared_ptr<Entry> next;
        Duration nextBoot{};
        for (const auto& [sequence, entry] : entries_) {
            // Both kinds are compared in boot time: with boot at 3660 s and monotonic at 3600 s
            // the lag is 60, so monotonic work due at 3610 counts as 3670.
            const Duration asBoot = entry->kind == Kind::boot ? entry->due : entry->due + lag;
            const Duration limit = entry->kind == Kind::boot ? bootTarget : monotonicTarget + lag;
            if (asBoot > limit) continue;
            // The strict comparison leaves equal times to the lower sequence, the map's order.
            if (!next || asBoot < nextBoot) {
                next = entry;
                nextBoot = asBoot;
            }
        }
        if (!next) break;
        if (nextBoot > boot_) {
            const Duration moved = nextBoot - bootStart;
            boot_ = nextBoot;
            monotonic_ = nextBoot - lag;
            if (moved <= wallStep)
                now_ = wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(moved);
        }
        // Removed and released before the call, so the work may drop its own handle or schedule
        // more; new work due within the target runs in this same loop.
        entries_.erase(next->sequence);
        auto work = std::move(next->work);
        next.reset();
        if (work) work();
    }
    boot_ = bootTarget;
    monotonic_ = monotonicTarget;
    now_ = wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(wallStep);
}

} // namespace quillmet
