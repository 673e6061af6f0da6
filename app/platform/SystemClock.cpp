#include "SystemClock.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace quillmet {

namespace {

// A one-shot QTimer. The handle hands the timer to Qt for deletion, because it
// may be dropped from inside the timer's own signal.
class TimerWork : public ScheduledWork {
public:
    TimerWork(std::chrono::milliseconds delay, std::function<void()> work)
        : timer_(std::make_unique<QTimer>()) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [work = std::move(work)] {
            // A copy: the work may drop this very timer.
            auto run = work;
            run();
        });
        timer_->start(delay);
    }
    ~TimerWork() override {
        timer_->stop();
        timer_->disconnect();
        timer_.release()->deleteLater();
    }
    TimerWork(const TimerWork&) = delete;
    TimerWork& operator=(const TimerWork&) = delete;

private:
    std::unique_ptr<QTimer> timer_;
};

std::chrono::milliseconds roundedUpMilliseconds(Clock::Duration delay) {
    if (delay <= Clock::Duration::zero()) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(delay);
}

Clock::Duration readBootTime() {
    timespec value{};
    if (clock_gettime(CLOCK_BOOTTIME, &value) != 0) clock_gettime(CLOCK_MONOTONIC, &value);
    return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}

} // namespace

// Every boot-clock work of one clock, by due time, behind one timer descriptor
// armed for the earliest. Made on first use, on the thread that schedules.
class SystemClock::BootQueue {
public:
    using Key = std::pair<Duration, uint64_t>; // due on the boot clock, then order of scheduling

    BootQueue() = default;
    ~BootQueue() {
        notifier_.reset();
        if (fd_ >= 0) ::close(fd_);
    }
    BootQueue(const BootQueue&) = delete;
    BootQueue& operator=(const BootQueue&) = delete;

    // False when the system gives no boot-time timer.
    bool ready() {
        if (fd_ >= 0) return true;
        fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0) return false;
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { fire(); });
        return true;
    }

    Key add(Duration delay, std::function<void()> work) {
        const Key key{readBootTime() + delay, ++sequence_};
        entries_.emplace(key, std::move(work));
        if (entries_.begin()->first == key) arm();
        return key;
    }

    // A cancelled work leaves the timer as it is: an early wake finds nothing
    // due and sets it again for the next.
    void remove(const Key& key) { entries_.erase(key); }

    size_t size() const { return entries_.size(); }

private:
    void arm() {
        itimerspec timing{};
        if (!entries_.empty()) {
            // Zero would disarm: a due time already past is set one nanosecond on.
            const Duration due = std::max(entries_.begin()->first.first, Duration(1));
            const auto whole = std::chrono::duration_cast<std::chrono::seconds>(due);
            timing.it_value.tv_sec = static_cast<time_t>(whole.count());
            timing.it_value.tv_nsec = static_cast<long>((due - whole).count());
        }
        timerfd_settime(fd_, TFD_TIMER_ABSTIME, &timing, nullptr);
    }

    void fire() {
        uint64_t expirations = 0;
        if (::read(fd_, &expirations, sizeof expirations) < 0 && errno == EAGAIN) return;
        const Duration now = readBootTime();
        // Work may schedule or cancel other work: each is taken out before it runs.
        while (!entries_.empty() && entries_.begin()->first.first <= now) {
            auto node = entries_.extract(entries_.begin());
            if (node.mapped()) node.mapped()();
        }
        arm();
    }

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<Key, std::function<void()>> entries_;
    uint64_t sequence_ = 0;
};

namespace {

// The handle of one boot-clock work. The queue may go first (with its clock);
// the handle then has nothing left to cancel.
class BootWork : public ScheduledWork {
public:
    BootWork(std::weak_ptr<SystemClock::BootQueue> queue, SystemClock::BootQueue::Key key)
        : queue_(std::move(queue)), key_(key) {}
    ~BootWork() override {
        if (auto queue = queue_.lock()) queue->remove(key_);
    }
    BootWork(const BootWork&) = delete;
    BootWork& operator=(const BootWork&) = delete;

private:
    std::weak_ptr<SystemClock::BootQueue> queue_;
    SystemClock::BootQueue::Key key_;
};

} // namespace

SystemClock::SystemClock() : bootQueue_(std::make_shared<BootQueue>()) {}

SystemClock::~SystemClock() = default;

Clock::Date SystemClock::now() const {
    return std::chrono::system_clock::now();
}

Clock::Duration SystemClock::bootTime() const {
    return readBootTime();
}

size_t SystemClock::bootWorkCount() const {
    return bootQueue_->size();
}

std::unique_ptr<ScheduledWork> SystemClock::schedule(Duration delay, Kind kind, std::function<void()> work) {
    if (kind == Kind::boot && delay > Duration::zero() && bootQueue_->ready())
        return std::make_unique<BootWork>(bootQueue_, bootQueue_->add(delay, std::move(work)));
    // Without a boot-time timer the wait falls back to the monotonic clock.
    return std::make_unique<TimerWork>(roundedUpMilliseconds(delay), std::move(work));
}

} // namespace quillmet
