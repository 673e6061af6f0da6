/*
 * Replaces Qt's animation clock with a precise timer whose ticks advance the animations to wall
 * time plus the skipped time.
 */
#include "SnapshotAnimationDriver.h"

namespace quillmet {

SnapshotAnimationDriver::SnapshotAnimationDriver(QObject* parent) : QAnimationDriver(parent) {
    wall_.start();
    ticker_.setInterval(tickMs);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, [this] { advance(); });
    install();
}

SnapshotAnimationDriver::~SnapshotAnimationDriver() {
    uninstall();
}

qint64 SnapshotAnimationDriver::elapsed() const {
    return wall_.elapsed() + skipped_;
}

void SnapshotAnimationDriver::skip(qint64 ms) {
    skipped_ += ms;
    // Running animations jump now instead of at the next tick; when stopped, the skipped time
    // still counts in later `elapsed` readings.
    if (isRunning()) advance();
}

void SnapshotAnimationDriver::start() {
    QAnimationDriver::start();
    ticker_.start();
}

void SnapshotAnimationDriver::stop() {
    ticker_.stop();
    QAnimationDriver::stop();
}

} // namespace quillmet
