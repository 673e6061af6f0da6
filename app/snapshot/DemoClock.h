#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QImage;

namespace quillmet {

// The film clock of every scripted scene: film time is the wall time since
// `start` times `speed`. Main thread only.
class DemoClock {
public:
    DemoClock() = delete;
    using Date = std::chrono::system_clock::time_point;

    // The film's origin; the current time at first use until snapshot mode sets it.
    static Date start();
    static void setStart(Date start);
    // 1 unless "--slowmo" f slowed the film down to 1/f.
    static double speed() { return speed_; }
    static void setSpeed(double speed) { speed_ = speed; }

    // Film seconds at `date`.
    static double filmTime(Date date);
    static double filmTime() { return filmTime(std::chrono::system_clock::now()); }
    // Wall seconds from now until film time `t` comes.
    static double wallDelay(double filmSeconds) { return filmSeconds / speed_; }

private:
    static inline std::optional<Date> start_;
    static inline double speed_ = 1.0;
};

// The one demo colour: the wallpaper's first glow, the terminal's prompt
// marker, the away film's apps.
class DemoPalette {
public:
    DemoPalette() = delete;
    struct Color {
        double red, green, blue, opacity;
    };
    static constexpr Color purple{0.408, 0.314, 0.91, 1.0};
};

// Each desktop wallpaper rendered once, at 1920 pixels wide, and then served as
// the same image. The key is the appearance and the whole width in points; the
// height plays no part. Main thread only; image() renders with Qt Quick and is
// defined in the views library (SnapshotRunWallpaper.cpp).
class DemoWallpaperCache {
public:
    DemoWallpaperCache() = delete;

    // "true-1280", "false-1024".
    static std::string key(bool dark, double width);
    // The rendered image's pixels per point: 1920 / width.
    static double pixelScale(double width) { return 1920.0 / width; }

    static std::shared_ptr<const QImage> image(bool dark, double width, double height);

    // The cache itself; an image that could not be rendered is kept empty.
    static std::map<std::string, std::shared_ptr<const QImage>>& cache();
};

} // namespace quillmet
