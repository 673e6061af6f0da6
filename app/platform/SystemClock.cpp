#include "SystemClock.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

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

// A timer on CLOCK_BOOTTIME, watched by the event loop.
class BootTimer : public QObject {
public:
    BootTimer(int fd, std::function<void()> work) : fd_(fd), work_(std::move(work)) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            uint64_t expirations = 0;
            if (::read(fd_, &expirations, sizeof expirations) < 0 && errno == EAGAIN) return;
            notifier_->setEnabled(false);
            auto work = std::move(work_);
            work_ = nullptr;
            if (work) work();
        });
    }
    ~BootTimer() override { ::close(fd_); }
    BootTimer(const BootTimer&) = delete;
    BootTimer& operator=(const BootTimer&) = delete;

    void cancel() {
        notifier_->setEnabled(false);
        work_ = nullptr;
    }

private:
    int fd_;
    std::function<void()> work_;
    QSocketNotifier* notifier_;
};

class BootWork : public ScheduledWork {
public:
    explicit BootWork(std::unique_ptr<BootTimer> timer) : timer_(std::move(timer)) {}
    ~BootWork() override {
        timer_->cancel();
        timer_.release()->deleteLater();
    }
    BootWork(const BootWork&) = delete;
    BootWork& operator=(const BootWork&) = delete;

private:
    std::unique_ptr<BootTimer> timer_;
};

std::chrono::milliseconds roundedUpMilliseconds(Clock::Duration delay) {
    if (delay <= Clock::Duration::zero()) return std::chrono::milliseconds(0);
    return std::chrono::ceil<std::chrono::milliseconds>(delay);
}

} // namespace

Clock::Date SystemClock::now() const {
    return std::chrono::system_clock::now();
}

Clock::Duration SystemClock::bootTime() const {
    timespec value{};
    if (clock_gettime(CLOCK_BOOTTIME, &value) != 0) clock_gettime(CLOCK_MONOTONIC, &value);
    return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}

std::unique_ptr<ScheduledWork> SystemClock::schedule(Duration delay, Kind kind, std::function<void()> work) {
    if (kind == Kind::boot && delay > Duration::zero()) {
        const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd >= 0) {
            itimerspec timing{};
            const auto whole = std::chrono::duration_cast<std::chrono::seconds>(delay);
            timing.it_value.tv_sec = static_cast<time_t>(whole.count());
            timing.it_value.tv_nsec = static_cast<long>((delay - whole).count());
            if (timerfd_settime(fd, 0, &timing, nullptr) == 0) {
                return std::make_unique<BootWork>(std::make_unique<BootTimer>(fd, std::move(work)));
            }
            ::close(fd);
        }
        // Without a boot-time timer the wait falls back to the monotonic clock.
    }
    return std::make_unique<TimerWork>(roundedUpMilliseconds(delay), std::move(work));
}

} // namespace quillmet
