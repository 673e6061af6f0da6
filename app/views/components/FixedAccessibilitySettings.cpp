/*
 * Stores two switches and emits changed() only when a value differs, so setting the same value
 * again notifies nobody.
 */
#include "FixedAccessibilitySettings.h"

namespace quillmet {

void FixedAccessibilitySettings::setReduceMotion(bool on) {
    if (on == reduceMotion_) return;
    reduceMotion_ = on;
    emit changed();
}

void FixedAccessibilitySettings::setReduceTransparency(bool on) {
    if (on == reduceTransparency_) return;
    reduceTransparency_ = on;
    emit changed();
}

} // namespace quillmet
