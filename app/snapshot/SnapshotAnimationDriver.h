#pragma once

#include <QAnimationDriver>
#include <QElapsedTimer>
#include <QTimer>

namespace quillmet {

// The animation clock of snapshot mode: Qt Quick's animations (and its QML
// timers) follow the wall clock, ticked every 16 ms, plus whatever time was
// skipped ahead. Skipping lets a view play its entrance out before the first
// frame without the film waiting for it. Main thread only.
//
// Qt stops the driver whenever nothing animates and, at the next start, adds
// what the driver then counts to the time it had reached: the clock therefore
// counts from its own latest start, so an animation that begins after an idle
// spell plays from its first frame instead of jumping by the time spent idle.
class SnapshotAnimationDriver : public QAnimationDriver {
public:
    static constexpr int tickMs = 16;

    explicit SnapshotAnimationDriver(QObject* parent = nullptr);
    ~SnapshotAnimationDriver() override;

    // Milliseconds since the driver last started, skips included; 0 while stopped.
    qint64 elapsed() const override;
    // Moves every running animation `ms` ahead at once. Nothing runs while the
    // driver is stopped, so nothing moves then.
    void skip(qint64 ms);

protected:
    void start() override;
    void stop() override;

private:
    QElapsedTimer wall_; // since the latest start
    qint64 skipped_ = 0; // since the latest start
    QTimer ticker_;
};

} // namespace quillmet
