#include "SystemTimeZone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>

namespace quillmet {
namespace {

std::mutex lock;
std::atomic<uint64_t> changes{0};

} // namespace

uint64_t SystemTimeZone::follow() {
    std::lock_guard guard(lock);
    // The C library's zone first: ICU's host detection reads what it sets up.
    ::tzset();
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (!host) return changes.load();
    const std::unique_ptr<icu::TimeZone> current(icu::TimeZone::createDefault());
    icu::UnicodeString hostID, currentID;
    host->getID(hostID);
    current->getID(currentID);
    // Same name and same rules: nothing moved.
    if (hostID == currentID && host->hasSameRules(*current)) return changes.load();
    icu::TimeZone::adoptDefault(host.release());
    return ++changes;
}

uint64_t SystemTimeZone::generation() {
    return changes.load();
}

std::string SystemTimeZone::identifier() {
    const std::unique_ptr<icu::TimeZone> current(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    current->getID(id);
    std::string text;
    id.toUTF8String(text);
    return text;
}

} // namespace quillmet
