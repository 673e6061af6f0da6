#pragma once

#include <QColor>

#include <optional>

#include "AgentSession.h"

namespace quillmet {

// The colours every view draws with. Meaning colours first, then the system
// colours, foregrounds and neutral fills of one colour scheme.
class Theme {
public:
    Theme() = delete;

    // The colours of one scheme, light or dark. The fills are the neutral fills of
    // decreasing strength; primary, secondary and tertiary are foreground colours.
    struct Colors {
        QColor blue, orange, red, yellow, green, gray;
        QColor primary, secondary, tertiary;
        QColor secondaryFill, tertiaryFill, quaternaryFill;
        QColor separator;
        QColor windowBackground;
        // The translucent fill that stands in for the blurred material.
        QColor material;
        // The flat look of snapshot mode: the grey and the border of a tile.
        QColor flatTile, flatBorder;
    };

    // Built once per scheme and kept for the process.
    static const Colors& colors(bool dark);

    // Warning level (orange), critical level (red), normal meter colour (blue).
    static QColor warn(bool dark = true);
    static QColor crit(bool dark = true);
    static QColor gauge(bool dark = true);

    // The dot of an agent state, and the pulsing ring of the two waiting states.
    static QColor stateColor(AgentState state, bool dark);
    static std::optional<QColor> ringColor(AgentState state, bool dark);

    // `color` mixed `amount` (0…1) of the way toward white in the Oklab perceptual
    // space; the alpha moves toward opaque by the same amount.
    static QColor mixTowardWhite(const QColor& color, double amount);
    // The first colour of the meter fill's gradient; the second is the tint itself.
    static QColor meterFillStart(const QColor& tint);
};

} // namespace quillmet
