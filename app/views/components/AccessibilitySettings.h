#pragma once

#include <QObject>

namespace quillmet {

// The desktop's accessibility settings that the views honour. One interface,
// a Linux implementation (PortalAccessibilitySettings) and a fixed one for tests
// and snapshot mode (FixedAccessibilitySettings).
class AccessibilitySettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Springs give way to plain eases, sweeps and pulses stop.
    virtual bool reduceMotion() const = 0;
    // Meters lose their sheen.
    virtual bool reduceTransparency() const = 0;

signals:
    void changed();
};

} // namespace quillmet
