#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quillmet {

// Today's counts of permission requests, kept in the user default "dailyStats".
struct DailyStats {
    std::string day; // local date, "yyyy-MM-dd"
    int requests = 0;
    int allowedFromBar = 0;   // allowed from the application
    int deniedFromBar = 0;    // blocked from the application
    int passedToTerminal = 0; // left to the terminal, by the user or the countdown

    // Zero counts for `day`.
    static DailyStats empty(std::string day) { return DailyStats{std::move(day)}; }

    // The local date of `date` as "yyyy-MM-dd", in the system's time zone.
    static std::string dayText(std::chrono::system_clock::time_point date);

    nlohmann::json toJSON() const;
    // Nothing unless every field is there with its type (counts are integers).
    static std::optional<DailyStats> fromJSON(const nlohmann::json& object);

    bool operator==(const DailyStats&) const = default;
};

} // namespace quillmet
