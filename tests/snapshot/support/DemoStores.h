#pragma once

#include "SessionStore.h"
#include "UsageStore.h"
#include "platform/ManualClock.h"

#include <filesystem>
#include <memory>

namespace quillmet::test {

// The two stores a snapshot test fills with demo data, of its own: on the
// test's clock and defaults, the session store journalling into `journal`
// and seeing every process alive, the usage store fetching nothing.
inline std::unique_ptr<SessionStore> demoSessionStore(std::shared_ptr<ManualClock> clock,
                                                      std::shared_ptr<UserDefaults> defaults,
                                                      const std::filesystem::path& journal) {
    SessionStore::Environment environment;
    environment.clock = std::move(clock);
    environment.defaults = std::move(defaults);
    environment.journalPath = journal;
    environment.processHasEnded = [](int32_t) { return false; };
    return std::make_unique<SessionStore>(environment);
}

inline std::unique_ptr<UsageStore> demoUsageStore(std::shared_ptr<ManualClock> clock,
                                                  std::shared_ptr<UserDefaults> defaults) {
    UsageStore::Environment environment;
    environment.clock = std::move(clock);
    environment.defaults = std::move(defaults);
    environment.fetch = [](UsageProvider) -> UsageSnapshot { throw UsageError::unreadable(); };
    environment.cursorInstalled = [] { return false; };
    return std::make_unique<UsageStore>(environment);
}

} // namespace quillmet::test
