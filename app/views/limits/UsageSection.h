#pragma once

#include <QColor>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Usage.h"

namespace quillmet {

// What the limits tab decides and says; its QML files only lay these out.
// Every text is chosen in the process language; `now` is always the caller's.

// How a window's remaining share compares with an even use of its time.
enum class Pace { onPace, ahead, fast, exhausted };

// The meter colour of a window: Theme::crit, Theme::warn or Theme::gauge.
enum class MeterTint { crit, warn, gauge };

class LimitsView {
public:
    LimitsView() = delete;

    // Shown instead of the blocks when every provider is switched off.
    static std::string noProviderHint();
};

class WindowRow {
public:
    using Date = std::chrono::system_clock::time_point;

    WindowRow() = delete;

    // Nothing without a time fraction (no reset time or no positive length),
    // whatever the remaining share. −8 and 15 points from the even pace are
    // still on pace.
    static std::optional<Pace> pace(double remainingPercent, std::optional<double> timeRemainingFraction);
    // From the unrounded share: 19.99 is critical although it shows 20.
    static MeterTint tint(double remainingPercent);
    // The whole number shown, halves away from zero: 47.5 gives "48".
    static std::string percentText(double remainingPercent);
    // "Réinitialisation dans 2 h 10" / "Resets in 2h 10m"; nothing without a reset time.
    static std::optional<std::string> resetLine(const UsageWindow& window, Date now);

    // Everything one row shows at `now`.
    struct Content {
        std::string title;
        std::string percent;
        double fraction = 0; // remaining ÷ 100
        MeterTint tint = MeterTint::gauge;
        std::optional<double> marker; // the even-pace position
        std::optional<std::string> resetLine;
        std::optional<Pace> pace;
    };
    static Content content(const UsageWindow& window, Date now);
};

class PaceBadge {
public:
    // Plain secondary text, or white micro text on a capsule of that colour.
    enum class Look { plain, orangeCapsule, redCapsule };

    PaceBadge() = delete;

    static std::string text(Pace pace);
    static Look look(Pace pace);
};

class ProviderBlock {
public:
    using Date = std::chrono::system_clock::time_point;

    ProviderBlock() = delete;

    // The freshness text of the header: "Actualisation…" / "Refreshing…" while a
    // fetch runs, nothing before the first result, else how long ago it came.
    static std::string status(const std::optional<UsageSnapshot>& snapshot, bool refreshing, Date now);

    // The line under the rows for the provider's last error.
    struct ErrorLine {
        std::string_view symbol; // a symbol name of the glyph table
        bool warning = false;    // drawn in Theme::warn, else in the secondary colour
        std::string text;
    };
    // Without a snapshot the error text alone, beside "info.circle"; with one,
    // "Mise à jour impossible. " / "Couldn't update. " first, beside
    // "exclamationmark.circle". Nothing without an error.
    static std::optional<ErrorLine> errorLine(const std::optional<std::string>& error, bool hasSnapshot);

    // The loading placeholder stands when there is neither a snapshot nor an error.
    static bool showsPlaceholder(bool hasSnapshot, bool hasError) { return !hasSnapshot && !hasError; }
};

class ProviderMark {
public:
    ProviderMark() = delete;

    // "C", "Cx", "Cu", "G".
    static std::string letters(UsageProvider provider);
    // 11 pt for one letter, 9 pt for two.
    static double letterSize(UsageProvider provider);
    // The provider's colour, opaque sRGB.
    static QColor color(UsageProvider provider);
    // The tile's top-to-bottom gradient derived from the colour: a little lighter
    // at the top, a little darker at the bottom.
    static QColor gradientTop(UsageProvider provider);
    static QColor gradientBottom(UsageProvider provider);
};

class ShimmerLine {
public:
    ShimmerLine() = delete;

    // The bar's opacity at `seconds` on the clock: 0.06 to 0.10, about 2.1 s a swing.
    static double opacity(double seconds);
};

} // namespace quillmet
