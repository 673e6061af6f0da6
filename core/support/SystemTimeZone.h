#pragma once

#include <cstdint>
#include <string>

namespace quillmet {

// The process's time zone as ICU formats with it. ICU reads the system's zone
// once and keeps it; follow() reads it again (TZ, else /etc/localtime) and
// makes it ICU's default when it moved, so clock times and "Today" follow a
// change of zone while the application runs. Thread-safe.
class SystemTimeZone {
public:
    SystemTimeZone() = delete;

    // Reads the host's zone again; returns generation(), which moves by one
    // each time the zone changed. A reader that keeps the last value it saw
    // knows whether to word its times again.
    static uint64_t follow();
    static uint64_t generation();
    // ICU's default zone's identifier ("Europe/Paris").
    static std::string identifier();
};

} // namespace quillmet
