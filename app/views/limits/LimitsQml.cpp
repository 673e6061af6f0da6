/*
 * Answers QML's questions about fixed texts, colours and looks by turning plain numbers into the
 * C++ enums and passing them to the view helpers. It keeps no state; numbers outside an enum get a
 * neutral fallback instead of reaching a helper.
 */
#include "LimitsQml.h"

#include <optional>

#include "UsageSection.h"

namespace quillmet {
namespace {

// Each line compares the last value of an enum pair. Grok is 3 here: a provider inserted before it
// on one side only would make it 4 there and stop the build.
static_assert(static_cast<int>(UsageProvider::grok) == LimitsQml::Grok);
static_assert(static_cast<int>(Pace::exhausted) == LimitsQml::Exhausted);
static_assert(static_cast<int>(MeterTint::gauge) == LimitsQml::Gauge);
static_assert(static_cast<int>(PaceBadge::Look::redCapsule) == LimitsQml::RedCapsule);

std::optional<UsageProvider> toProvider(int value) {
    if (value < LimitsQml::Claude || value > LimitsQml::Grok) return std::nullopt;
    return static_cast<UsageProvider>(value);
}

// NoPace is -1, below OnPace at 0, so it gives nullopt: paceText() is then empty and paceLook()
// plain.
std::optional<Pace> toPace(int value) {
    if (value < LimitsQml::OnPace || value > LimitsQml::Exhausted) return std::nullopt;
    return static_cast<Pace>(value);
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// The reference date of the clock-driven animations: 1 January 2001, UTC.
constexpr double referenceDateSeconds = 978'307'200;

} // namespace

QString LimitsQml::hint() const {
    return text(LimitsView::noProviderHint());
}

QString LimitsQml::paceText(int pace) const {
    const auto value = toPace(pace);
    return value ? text(PaceBadge::text(*value)) : QString();
}

int LimitsQml::paceLook(int pace) const {
    const auto value = toPace(pace);
    return static_cast<int>(value ? PaceBadge::look(*value) : PaceBadge::Look::plain);
}

QString LimitsQml::markLetters(int provider) const {
    const auto value = toProvider(provider);
    return value ? text(ProviderMark::letters(*value)) : QString();
}

double LimitsQml::markLetterSize(int provider) const {
    const auto value = toProvider(provider);
    return value ? ProviderMark::letterSize(*value) : 11;
}

// Gray is also markBottom()'s fallback, so an unknown provider gets one even colour.
QColor LimitsQml::markTop(int provider) const {
    const auto value = toProvider(provider);
    return value ? ProviderMark::gradientTop(*value) : QColor(Qt::gray);
}

QColor LimitsQml::markBottom(int provider) const {
    const auto value = toProvider(provider);
    return value ? ProviderMark::gradientBottom(*value) : QColor(Qt::gray);
}

double LimitsQml::shimmerOpacity(double epochMilliseconds) const {
    // Milliseconds become seconds, then the start moves from 1970 to 2001: 978307201500 gives 1.5.
    return ShimmerLine::opacity(epochMilliseconds / 1000 - referenceDateSeconds);
}

} // namespace quillmet
