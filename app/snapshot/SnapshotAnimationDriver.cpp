#include "SnapshotAnimationDriver.h"

namespace quillmet {

SnapshotAnimationDriver::SnapshotAnimationDriver(QObject* parent) : QAnimationDriver(parent) {
    ticker_.setInterval(tickMs);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, [this] { advance(); });
    install();
}

SnapshotAnimationDriver::~SnapshotAnimationDriver() {
    uninstall();
}

qint64 SnapshotAnimationDriver::elapsed() const {
    return isRunning() ? wall_.elapsed() + skipped_ : 0;
}

void SnapshotAnimationDriver::skip(qint64 ms) {
    if (!isRunning() || ms <= 0) return;
    skipped_ += ms;
    advance();
}

void SnapshotAnimationDriver::start() {
    wall_.start();
    skipped_ = 0;
    QAnimationDriver::start();
    ticker_.start();
}

void SnapshotAnimationDriver::stop() {
    ticker_.stop();
    QAnimationDriver::stop();
}

} // namespace quillmet
