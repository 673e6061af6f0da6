#pragma once

namespace quillmet {

// The shared animations and the one global animation speed factor. The views
// build their springs from these numbers; the stores divide their confirmation
// delays by `speed`.
class Motion {
public:
    Motion() = delete;

    struct Spring {
        double response;        // seconds
        double dampingFraction; // 1 is critically damped
        double blendDuration;   // seconds
    };

    struct EaseInOut {
        double duration; // seconds
    };

    // Interface changes: panel content, pressable buttons, island buttons, journal blocks.
    static constexpr Spring ui{0.35, 1.0, 0.0};
    // Value changes: the meter fill.
    static constexpr Spring value{0.5, 1.0, 0.0};
    // In place of a spring when the system asks to reduce motion.
    static constexpr EaseInOut reduced{0.2};

    // 1.0 in normal use; snapshot mode sets it once, at start, to slow everything
    // down for recording. Only the main thread writes it.
    static inline double speed = 1.0;

    // A delay of the island or of a confirmation at the current speed, in seconds.
    static double scaled(double seconds);
};

} // namespace quillmet
