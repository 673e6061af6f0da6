/*
 * Converts the day's counters to and from JSON and names the local day they belong to. Reading is
 * all or nothing: one missing, mistyped or oversized field rejects the whole object, so a caller
 * gets a complete record or none.
 */
#include "DailyStats.h"

#include <array>
#include <ctime>

namespace quillmet {

std::string DailyStats::dayText(std::chrono::system_clock::time_point date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    // Follows a change of the system's time zone while the application runs.
    tzset();
    std::tm local{};
    // A time that cannot be broken down gives a fixed old date, so the caller still gets a
    // well-formed day.
    if (localtime_r(&seconds, &local) == nullptr) return "1970-01-01";
    std::array<char, 32> text{};
    const size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d", &local);
    return std::string(text.data(), length);
}

nlohmann::json DailyStats::toJSON() const {
    return nlohmann::json{{"day", day},
                          {"requests", requests},
                          {"allowedFromBar", allowedFromBar},
                          {"deniedFromBar", deniedFromBar},
                          {"passedToTerminal", passedToTerminal}};
}

std::optional<DailyStats> DailyStats::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    // Yields a value only for a JSON integer that fits 32 bits; 3.0 is refused for its type and
    // 3000000000 for exceeding 2147483647.
    auto count = [&](const char* key) -> std::optional<int> {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_number_integer()) return std::nullopt;
        // The library keeps unsigned and signed integers apart. Reading a large unsigned value as
        // int64_t could turn it negative and slip past the upper bound, so it is compared as
        // uint64_t first.
        if (found->is_number_unsigned()) {
            const auto value = found->get<uint64_t>();
            if (value > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
            return static_cast<int>(value);
        }
        const auto value = found->get<int64_t>();
        if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
        return static_cast<int>(value);
    };
    const auto day = object.find("day");
    if (day == object.end() || !day->is_string()) return std::nullopt;
    const auto requests = count("requests");
    const auto allowed = count("allowedFromBar");
    const auto denied = count("deniedFromBar");
    const auto passed = count("passedToTerminal");
    // Tests whether the values are present, not whether they are zero: a count of 0 is accepted.
    if (!requests || !allowed || !denied || !passed) return std::nullopt;
    return DailyStats{day->get<std::string>(), *requests, *allowed, *denied, *passed};
}

} // namespace quillmet
