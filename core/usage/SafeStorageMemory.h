#pragma once

#include "SafeStorage.h"

#include <string>
#include <vector>

namespace quillmet {

// A secret store held in memory, for tests: gives one fixed answer and records
// which applications were asked for.
class MemorySafeStorage : public SafeStorage {
public:
    explicit MemorySafeStorage(SafeStorageLookup answer) : answer_(std::move(answer)) {}

    SafeStorageLookup password(std::string_view application) const override;

    const std::vector<std::string>& asked() const { return asked_; }

private:
    SafeStorageLookup answer_;
    mutable std::vector<std::string> asked_;
};

} // namespace quillmet
