#include "Snapshot.h"

#include "Error.h"
#include "L10n.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <locale.h>

namespace quillmet {

std::optional<std::string> Snapshot::value(std::string_view flag, const std::vector<std::string>& arguments) {
    auto found = std::find(arguments.begin(), arguments.end(), flag);
    if (found == arguments.end() || std::next(found) == arguments.end()) return std::nullopt;
    // Taken even when it looks like an option: with "--record --dark" the folder is "--dark", and
    // flag() still finds "--dark" as well.
    return *std::next(found);
}

std::optional<std::string> Snapshot::value(std::string_view flag) {
    return value(flag, processArguments());
}

bool Snapshot::isActive(const std::vector<std::string>& arguments) {
    return value("--snapshot", arguments).has_value();
}

bool Snapshot::isActive() {
    return isActive(processArguments());
}

std::vector<std::string> Snapshot::processArguments() {
    std::vector<std::string> arguments;
    if (QCoreApplication::instance() != nullptr) {
        const QStringList list = QCoreApplication::arguments();
        arguments.reserve(static_cast<size_t>(list.size()));
        for (const QString& argument : list)
            arguments.push_back(argument.toStdString());
        return arguments;
    }
    // Before the application object exists: the kernel's copy of the command line,
    // NUL-separated.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    // Each NUL ends one argument, so "a", NUL, "b", NUL gives two entries and no empty third; an
    // argument that is itself empty is kept. If the file cannot be opened, the list comes back
    // empty and snapshot mode is off.
    while (std::getline(in, argument, '\0'))
        arguments.push_back(argument);
    return arguments;
}

bool Snapshot::flag(std::string_view name, const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

std::optional<double> Snapshot::number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // strtod would skip leading white space; the whole text must be the number.
    const unsigned char first = static_cast<unsigned char>(text.front());
    if (std::isspace(first)) return std::nullopt;
    // The C locale, whatever the process's own: the decimal mark is always ".".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string copy(text); // NUL-terminated, and an embedded NUL is left over
    char* end = nullptr;
    // A number too large for a double, such as "1e999", comes back infinite rather than as
    // nothing; bounded() is what refuses it.
    const double result = strtod_l(copy.c_str(), &end, cLocale);
    // The first test catches text where no number was read, the second text with a remainder:
    // "1.5x" stops before the "x" and gives nothing.
    if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
    return result;
}

std::optional<double> Snapshot::number(std::string_view option, const std::vector<std::string>& arguments) {
    const std::optional<std::string> text = value(option, arguments);
    return text ? number(*text) : std::nullopt;
}

namespace {

std::string shown(double number) {
    char buffer[64];
    // Six significant digits print every frame side in full, since the largest possible is 8192 ×
    // 8 = 65536.
    std::snprintf(buffer, sizeof buffer, "%g", number);
    std::string text(buffer);
    // The process locale may have made the decimal mark a comma.
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// A number that is given must be finite and within [low, high].
// With `lowExcluded`, `low` itself is refused too.
std::optional<double> bounded(std::string_view option, const std::vector<std::string>& arguments, double low,
                              double high, bool lowExcluded = false) {
    const std::optional<double> number = Snapshot::number(option, arguments);
    if (!number) return std::nullopt;
    const bool tooLow = lowExcluded ? *number <= low : *number < low;
    if (!std::isfinite(*number) || tooLow || *number > high) {
        throw Error(std::string(tr("valeur refusée pour ", "value refused for ")) + std::string(option) +
                    tr(" : ", ": ") + *Snapshot::value(option, arguments) +
                    (lowExcluded ? tr(" (attendu : un nombre fini au-dessus de ",
                                      " (expected: a finite number above ") +
                                       shown(low) + tr(", jusqu’à ", ", up to ")
                                 : tr(" (attendu : un nombre fini de ", " (expected: a finite number from ") +
                                       shown(low) + tr(" à ", " to ")) +
                    shown(high) + ")");
    }
    return number;
}

} // namespace

Snapshot::Layout Snapshot::Options::layout() const {
    return island || scenario == "island" || scenario == "alerts" ? Layout::island : Layout::panel;
}

bool Snapshot::Options::islandEmptiesPending() const {
    return island &&
           (*island == "confirm" || *island == "low" || *island == "regen" || *island == "critical");
}

std::optional<std::string> Snapshot::Options::islandAlert() const {
    // "confirm" is left out: it empties the pending requests but raises no alert.
    if (island && (*island == "low" || *island == "regen" || *island == "critical")) return island;
    return std::nullopt;
}

double Snapshot::Options::recordWidth() const {
    // The default follows the layout, so a recording of the island is 640 × 320 and one of the
    // panel 460 × 1180, each side replaceable on its own.
    return width.value_or(layout() == Layout::island ? 640 : 460);
}

double Snapshot::Options::recordHeight() const {
    return height.value_or(layout() == Layout::island ? 320 : 1180);
}

Snapshot::Options Snapshot::options(const std::vector<std::string>& arguments) {
    Options options;
    options.path = value("--snapshot", arguments).value_or("");
    options.dark = flag("--dark", arguments);
    options.noHooks = flag("--no-hooks", arguments);
    options.noPending = flag("--no-pending", arguments);
    options.settings = flag("--settings", arguments);
    // Matches the bare word anywhere, even as another option's value: "--tab confirm" sets both
    // the tab and this flag.
    options.confirm = flag("confirm", arguments);
    options.tab = value("--tab", arguments).value_or("agents");
    options.island = value("--island", arguments);
    options.scenario = value("--scenario", arguments).value_or("");
    options.record = value("--record", arguments);
    // Must be settled before the numbers: it turns `recording` off below, so a background layer
    // reads only the scale and keeps the default duration.
    options.backgroundLayer =
        options.record && options.scenario == "scene-away" && value("--layer", arguments) == "background";

    // A number is checked only where it acts: a value that changes nothing
    // (a width on a still, a delay on a recording) refuses nothing.
    const bool recording = options.record && !options.backgroundLayer;
    // Desktop scenes have a fixed frame from desktopSceneSize(), so width, height and the frame
    // limit do not apply to them.
    const bool plainRoot = !desktopScene(options.scenario);
    // Zero is refused because it would leave a frame without pixels; a duration or delay of zero
    // is accepted.
    if (options.record) options.scale = bounded("--scale", arguments, 0, maxScale, true);
    if (recording && plainRoot) {
        options.width = bounded("--width", arguments, 1, maxSide);
        options.height = bounded("--height", arguments, 1, maxSide);
    }
    if (recording) {
        if (const auto duration = bounded("--duration", arguments, 0, maxDuration))
            options.duration = *duration;
    }
    if (!options.record) {
        if (const auto delay = bounded("--delay", arguments, 0, maxDelay)) options.delay = *delay;
    }
    // Only a slow-down counts; a speed of zero would stop the film for ever.
    const std::optional<double> slowmo = number("--slowmo", arguments);
    // Read unchecked first, so that 0.5 is ignored instead of refused; 4 gives a film speed of
    // 0.25, and 200 passes this test but is then refused by the upper bound.
    if (slowmo && *slowmo > 1 && !options.backgroundLayer)
        options.slowmo = bounded("--slowmo", arguments, 1, maxSlowmo);

    if (recording && options.scale && plainRoot) {
        // Each value can be in range while their product is not: a width of 8192 at scale 2 gives
        // 16384 and passes, at scale 3 it gives 24576 and throws. An omitted side counts with its
        // default.
        const double side = std::max(options.recordWidth(), options.recordHeight()) * *options.scale;
        if (side > maxPixels) {
            throw Error(std::string(tr("image trop grande : ", "frame too large: ")) + shown(side) +
                        tr(" pixels de côté (au plus ", " pixels on a side (at most ") + shown(maxPixels) +
                        ")");
        }
    }
    return options;
}

std::optional<std::string> Snapshot::desktopScene(std::string_view scenario) {
    static constexpr std::string_view kinds[] = {"permission", "alerts", "critical",
                                                 "journal",    "tour",   "away"};
    constexpr std::string_view prefix = "scene-";
    // A name shorter than the prefix is simply unequal, as substr stops at the end. "scene-tour"
    // gives "tour", while plain "alerts" gives nothing and stays an ordinary scenario.
    if (scenario.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view kind = scenario.substr(prefix.size());
    for (std::string_view known : kinds)
        if (kind == known) return std::string(known);
    return std::nullopt;
}

// Expects the kind without its "scene-" prefix, as desktopScene() returns it; "scene-tour" would
// get the smaller frame.
std::pair<double, double> Snapshot::desktopSceneSize(std::string_view kind) {
    if (kind == "journal" || kind == "tour") return {1280, 800};
    return {1024, 576};
}

bool Snapshot::demoShowsUsage(std::string_view provider) {
    return provider != "grok";
}

} // namespace quillmet
