/*
 * Stores the value before emitting, so a slot reading preference() gets it.
 */
#include "ColorSchemeMemory.h"

namespace quillmet {

void ColorSchemeMemory::setPreference(std::optional<Preference> preference) {
    if (preference == preference_) return;
    preference_ = preference;
    emit changed();
}

} // namespace quillmet
