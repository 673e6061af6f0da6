#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmet {

// The launch-argument mode that renders stills and frame sequences of the
// application's own views from demo data instead of starting normally. This
// part reads the launch options; the running part, which needs Qt Quick, is
// runSnapshot() in the views library (SnapshotRun.h).
class Snapshot {
public:
    Snapshot() = delete;

    // The argument that directly follows the first argument equal to `flag`,
    // whatever it is; nothing when the flag is absent or is the last argument.
    // The first element (the program path) is compared like any other.
    static std::optional<std::string> value(std::string_view flag, const std::vector<std::string>& arguments);
    // The same over the process arguments, read afresh on every call.
    static std::optional<std::string> value(std::string_view flag);

    // "--snapshot" has a value: the one test for snapshot mode.
    static bool isActive(const std::vector<std::string>& arguments);
    static bool isActive();

    // The process arguments: the application's when one exists, else the
    // command line the process was started with.
    static std::vector<std::string> processArguments();

    // Some argument equals `name` exactly.
    static bool flag(std::string_view name, const std::vector<std::string>& arguments);

    // The whole text as a double: decimal or hexadecimal floating-point with an
    // optional sign, or the words for infinity and not-a-number. Nothing for an
    // empty text, surrounding spaces or anything left over. The process locale
    // plays no part ("1.5" is one and a half under a French locale too).
    static std::optional<double> number(std::string_view text);
    // The option's value as a number; nothing when absent or unreadable.
    static std::optional<double> number(std::string_view option, const std::vector<std::string>& arguments);

    enum class Layout { panel, island };

    // Everything the launch arguments ask of snapshot mode, with the defaults
    // applied.
    struct Options {
        std::string path; // the still's output path
        bool dark = false;
        bool noHooks = false;
        bool noPending = false;
        bool settings = false;
        bool confirm = false; // some argument is "confirm"
        std::string tab = "agents";
        std::optional<std::string> island;
        std::string scenario;
        std::optional<std::string> record; // the record folder
        bool backgroundLayer = false;      // "--layer background" with a record folder and "scene-away"
        std::optional<double> scale;
        std::optional<double> slowmo; // only values above 1, which slow the film down
        std::optional<double> width;
        std::optional<double> height;
        double duration = 5; // film seconds
        double delay = 1;    // wall seconds before the still

        Layout layout() const;
        // "--island" empties the pending requests ("confirm", "low", "regen", "critical").
        bool islandEmptiesPending() const;
        // The demo alert "--island" asks for: "low", "regen" or "critical".
        std::optional<std::string> islandAlert() const;
        // The film speed: 1 / slowmo, else 1.
        double speed() const { return slowmo ? 1.0 / *slowmo : 1.0; }
        // The recorded view's size in points (record mode, plain root).
        double recordWidth() const;
        double recordHeight() const;
    };

    // Largest accepted values: a recording is bounded, a frame stays a
    // reasonable bitmap.
    static constexpr double maxDuration = 3600; // film seconds
    static constexpr double maxDelay = 3600;    // wall seconds
    static constexpr double maxScale = 8;
    static constexpr double maxSide = 8192;    // points
    static constexpr double maxPixels = 16384; // pixels on one side of a frame
    static constexpr double maxSlowmo = 100;

    // The options of `arguments`, which must hold "--snapshot" and a value.
    // Throws Error with the user-facing reason when a number is given that is
    // not finite or is out of its range.
    static Options options(const std::vector<std::string>& arguments);

    // The demo desktop scene a scenario selects ("permission", "alerts",
    // "critical", "journal", "tour", "away"); nothing for the other names.
    static std::optional<std::string> desktopScene(std::string_view scenario);
    // The scene's frame in points: 1280 × 800 for journal and tour, else 1024 × 576.
    static std::pair<double, double> desktopSceneSize(std::string_view kind);

    // Whether the demo shows a provider's limits, by its provider id: the
    // three it has snapshots of (claude, codex, cursor), not grok; never what
    // is installed where it renders.
    static bool demoShowsUsage(std::string_view provider);
};

} // namespace quillmet
