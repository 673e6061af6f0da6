/*
 * Turns wall time into film time from an origin fixed at first use, and keeps the wallpaper images
 * for the life of the process.
 */
#include "DemoClock.h"

#include <cmath>

namespace quillmet {

DemoClock::Date DemoClock::start() {
    if (!start_) start_ = std::chrono::system_clock::now();
    return *start_;
}

void DemoClock::setStart(Date start) {
    start_ = start;
}

double DemoClock::filmTime(Date date) {
    // At speed 0.5, a date 4 seconds after the start gives 2; earlier dates give negative values.
    return std::chrono::duration<double>(date - start()).count() * speed_;
}

std::string DemoWallpaperCache::key(bool dark, double width) {
    return std::string(dark ? "true" : "false") + "-" +
           std::to_string(static_cast<long long>(std::trunc(width)));
}

std::map<std::string, std::shared_ptr<const QImage>>& DemoWallpaperCache::cache() {
    static std::map<std::string, std::shared_ptr<const QImage>> images;
    return images;
}

} // namespace quillmet
