/*
 * Holds no state: a portal's number becomes a preference, and the palette is consulted only while
 * that preference is still empty.
 */
#include "ColorScheme.h"

namespace quillmet {

ColorScheme::Preference ColorScheme::fromValue(long long value) {
    if (value == 1) return Preference::dark;
    if (value == 2) return Preference::light;
    return Preference::noPreference;
}

bool ColorScheme::isDark(std::optional<Preference> preference, bool paletteIsDark) {
    if (!preference) return paletteIsDark;
    return *preference == Preference::dark;
}

} // namespace quillmet
