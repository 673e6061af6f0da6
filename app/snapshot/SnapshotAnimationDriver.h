#pragma once

#include <QAnimationDriver>
#include <QElapsedTimer>
#include <QTimer>

namespace quillmet {

// The animation clock of snapshot mode: Qt Quick's animations (and its QML
// timers) follow the wall clock, ticked every 16 ms, plus whatever time was
// skipped ahead. Skipping lets a view play its entrance out before the first
// frame without the film waiting for it. Main thread only.
class SnapshotAnimationDriver : public QAnimationDriver {
public:
    static constexpr int tickMs = 16;

    explicit SnapshotAnimationDriver(QObject* parent = nullptr);
    ~SnapshotAnimationDriver() override;

    qint64 elapsed() const override;
    // Moves every running animation `ms` ahead at once.
    void skip(qint64 ms);

protected:
    void start() override;
    void stop() override;

private:
    QElapsedTimer wall_;
    qint64 skipped_ = 0;
    QTimer ticker_;
};

} // namespace quillmet
