#pragma once

#include <chrono>
#include <string>

namespace quillmet {

// The arithmetic of the request card's countdown ring. The ring only displays:
// the time-out that answers the request is the session store's, on real time,
// while the ring's clock runs at the animation speed factor.
class CountdownRing {
public:
    using Date = std::chrono::system_clock::time_point;

    CountdownRing() = delete;

    // How often the ring is redrawn.
    static constexpr double tickSeconds = 0.25;

    struct Reading {
        double total = 1;     // seconds, at least 1
        double remaining = 0; // seconds, never negative
        double fraction = 0;  // remaining / total: the arc's length
        int number = 0;       // remaining rounded up
    };

    // The ring at `now` for a request received at `start` and due at `end`.
    static Reading at(Date start, Date end, Date now, double speed);

    // "Rendu au terminal dans 13 s" / "Back to the terminal in 13s".
    static std::string help(int seconds);
};

} // namespace quillmet
