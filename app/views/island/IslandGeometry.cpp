/*
 * Stores each value and emits changed() without comparing, so equal writes are announced too.
 */
#include "IslandGeometry.h"

namespace quillmet {

void IslandGeometry::setHasNotch(bool hasNotch) {
    hasNotch_ = hasNotch;
    emit changed();
}

void IslandGeometry::setNotchHeight(double height) {
    notchHeight_ = height;
    emit changed();
}

} // namespace quillmet
