/*
 * Forwards QML's calls to the static drawing code in JournalView.h, converting only what QML
 * needs: corner points become QPointF variants.
 */
#include "JournalGeometry.h"

#include <QDateTime>
#include <QPointF>

#include "JournalView.h"

namespace quillmet {

QVariantList JournalGeometry::checkPath(double width, double height, double fraction) const {
    QVariantList points;
    for (const CheckShape::Point& point : CheckShape::trimmed(width, height, fraction))
        points << QVariant::fromValue(QPointF(point.x, point.y));
    return points;
}

double JournalGeometry::spinnerAngle() const {
    // The wall clock is in milliseconds and spinnerAngle() wants seconds, fraction kept, so 1500
    // ms goes in as 1.5.
    return TaskBullet::spinnerAngle(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

int JournalGeometry::bulletDelay(int order) const {
    return ActionRow::bulletDelayMs(order);
}

} // namespace quillmet
