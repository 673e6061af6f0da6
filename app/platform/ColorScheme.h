#pragma once

#include <QObject>

#include <optional>

namespace quillmet {

// The desktop's light or dark preference, which the panel follows live. One
// interface, the freedesktop settings portal (ColorSchemePortal) and an
// in-memory one for tests (ColorSchemeMemory). Main thread only.
class ColorScheme : public QObject {
    Q_OBJECT
public:
    // The portal's "color-scheme" values: 0 no preference, 1 dark, 2 light.
    enum class Preference { noPreference = 0, dark = 1, light = 2 };

    using QObject::QObject;

    // None while no portal has answered (or where there is none).
    virtual std::optional<Preference> preference() const = 0;

    // A portal value; anything but 1 and 2 is no preference, as the portal asks.
    static Preference fromValue(long long value);
    // Dark for a dark preference, light for a light one or none; without a
    // portal, the application palette decides (dark when its window colour is).
    static bool isDark(std::optional<Preference> preference, bool paletteIsDark);

signals:
    void changed();
};

} // namespace quillmet
