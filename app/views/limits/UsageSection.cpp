/*
 * Turns usage windows and provider snapshots into the texts, colours and numbers that the limits
 * tab shows. WindowRow::content builds a whole row: it reads the remaining share and the time
 * fraction once and passes them to the rules for text, tint and pace, so the parts of a row agree
 * with each other. The other functions answer one question each, from a pace, a provider, an error
 * or a clock value. None of them keeps state, so they can be called in any order.
 */
#include "UsageSection.h"

#include <cmath>

#include "L10n.h"
#include "RelativeTime.h"
#include "Theme.h"

namespace quillmet {

std::string LimitsView::noProviderHint() {
    return tr("Active Claude ou Codex dans les réglages pour suivre tes limites.",
              "Turn on Claude or Codex in Settings to track your usage.");
}

// MARK: - Window rows

std::optional<Pace> WindowRow::pace(double remainingPercent, std::optional<double> timeRemainingFraction) {
    if (!timeRemainingFraction) return std::nullopt;
    // Tested before the lead: with nothing left and 5% of the time to go, the lead is -5, which
    // would otherwise read as on pace.
    if (remainingPercent <= 0) return Pace::exhausted;
    // The remaining share minus the share that would remain at an even pace.
    const double lead = remainingPercent - 100 * *timeRemainingFraction;
    // At half time, 40 left gives a lead of -10 and is fast, 70 left gives 20 and is ahead, and 45
    // left gives -5 and is on pace.
    if (lead < -8) return Pace::fast;
    if (lead > 15) return Pace::ahead;
    return Pace::onPace;
}

MeterTint WindowRow::tint(double remainingPercent) {
    // Both limits are strict: exactly 20 is already warn and exactly 35 is gauge. The lower limit
    // has to be tested first, since a share under 20 is also under 35.
    if (remainingPercent < 20) return MeterTint::crit;
    if (remainingPercent < 35) return MeterTint::warn;
    return MeterTint::gauge;
}

std::string WindowRow::percentText(double remainingPercent) {
    // NaN and infinity have no integer value, and casting them to long long below would be
    // undefined.
    if (!std::isfinite(remainingPercent)) return "0";
    // std::round takes halves away from zero; a share that rounds to zero from
    // below must not read "-0".
    const double rounded = std::round(remainingPercent);
    return std::to_string(static_cast<long long>(rounded == 0 ? 0 : rounded));
}

std::optional<std::string> WindowRow::resetLine(const UsageWindow& window, Date now) {
    if (!window.resetsAt) return std::nullopt;
    return tr("Réinitialisation ", "Resets ") + RelativeTime::reset(*window.resetsAt, now);
}

WindowRow::Content WindowRow::content(const UsageWindow& window, Date now) {
    const double remaining = window.remainingPercent();
    const std::optional<double> t = window.timeRemainingFraction(now);
    Content content;
    content.title = window.title;
    content.percent = percentText(remaining);
    // Neither rounded nor clamped, so the meter can differ slightly from the text: 47.5 fills
    // 0.475 beside "48".
    content.fraction = remaining / 100;
    content.tint = tint(remaining);
    // The same fraction that the pace is judged by, so the marker and the badge tell the same
    // story.
    content.marker = t;
    content.resetLine = resetLine(window, now);
    content.pace = pace(remaining, t);
    return content;
}

// MARK: - Pace badge

std::string PaceBadge::text(Pace pace) {
    switch (pace) {
    case Pace::onPace:
        return tr("Dans le rythme", "On pace");
    case Pace::ahead:
        return tr("De la marge", "Ahead of pace");
    case Pace::fast:
        return tr("Rythme élevé", "Running fast");
    case Pace::exhausted:
        return tr("Épuisé", "Used up");
    }
    return {};
}

PaceBadge::Look PaceBadge::look(Pace pace) {
    switch (pace) {
    case Pace::onPace:
    case Pace::ahead:
        return Look::plain;
    case Pace::fast:
        return Look::orangeCapsule;
    case Pace::exhausted:
        return Look::redCapsule;
    }
    return Look::plain;
}

// MARK: - Provider blocks

std::string ProviderBlock::status(const std::optional<UsageSnapshot>& snapshot, bool refreshing, Date now) {
    // A running fetch wins over a snapshot, so the age of the older result is hidden until the
    // fetch ends.
    if (refreshing) return tr("Actualisation…", "Refreshing…");
    if (!snapshot) return {};
    return RelativeTime::shortAgo(snapshot->fetchedAt, now);
}

std::optional<ProviderBlock::ErrorLine> ProviderBlock::errorLine(const std::optional<std::string>& error,
                                                                 bool hasSnapshot) {
    if (!error) return std::nullopt;
    // The symbol is only a view, which is fine for a literal because it lives as long as the
    // program; the text is an owned copy.
    if (!hasSnapshot) return ErrorLine{"info.circle", false, *error};
    return ErrorLine{"exclamationmark.circle", true,
                     tr("Mise à jour impossible. ", "Couldn't update. ") + *error};
}

// MARK: - Provider mark

std::string ProviderMark::letters(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::claude:
        return "C";
    case UsageProvider::codex:
        return "Cx";
    case UsageProvider::cursor:
        return "Cu";
    case UsageProvider::grok:
        return "G";
    }
    return "C";
}

double ProviderMark::letterSize(UsageProvider provider) {
    // Derived from the letters, so the size follows when a mark changes. size() counts bytes,
    // which equals letters only while the marks are ASCII.
    return letters(provider).size() == 1 ? 11 : 9;
}

QColor ProviderMark::color(UsageProvider provider) {
    switch (provider) {
    case UsageProvider::claude:
        return QColor::fromRgbF(0.8f, 0.47f, 0.36f);
    case UsageProvider::codex:
        return QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    case UsageProvider::cursor:
        return QColor::fromRgbF(0.08f, 0.08f, 0.08f);
    case UsageProvider::grok:
        return QColor::fromRgbF(0.32f, 0.34f, 0.4f);
    }
    return QColor::fromRgbF(0.2f, 0.2f, 0.2f);
}

QColor ProviderMark::gradientTop(UsageProvider provider) {
    return Theme::mixTowardWhite(color(provider), 0.12);
}

QColor ProviderMark::gradientBottom(UsageProvider provider) {
    // Qt divides the HSV value by 1.12 here, so a brightness of 0.8 becomes about 0.71.
    return color(provider).darker(112);
}

// MARK: - Shimmer

double ShimmerLine::opacity(double seconds) {
    // The sine plus one runs from 0 to 2, which the factors shrink to 0 to 0.04 above the base of
    // 0.06. At 0 seconds the result is 0.08, and a full swing takes 2π/3 seconds.
    return (std::sin(3 * seconds) + 1) * 0.04 * 0.5 + 0.06;
}

} // namespace quillmet
