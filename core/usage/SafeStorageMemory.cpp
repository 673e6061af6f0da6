#include "SafeStorageMemory.h"

namespace quillmet {

SafeStorageLookup MemorySafeStorage::password(std::string_view application) const {
    asked_.emplace_back(application);
    return answer_;
}

} // namespace quillmet
