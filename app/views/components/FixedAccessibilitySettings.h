#pragma once

#include "AccessibilitySettings.h"

namespace quillmet {

// Settings that hold what they are given: off unless set.
class FixedAccessibilitySettings : public AccessibilitySettings {
    Q_OBJECT
public:
    explicit FixedAccessibilitySettings(QObject* parent = nullptr) : AccessibilitySettings(parent) {}

    bool reduceMotion() const override { return reduceMotion_; }
    bool reduceTransparency() const override { return reduceTransparency_; }

    void setReduceMotion(bool on);
    void setReduceTransparency(bool on);

private:
    bool reduceMotion_ = false;
    bool reduceTransparency_ = false;
};

} // namespace quillmet
