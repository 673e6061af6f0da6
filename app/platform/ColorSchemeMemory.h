#pragma once

#include "ColorScheme.h"

namespace quillmet {

// A preference set by hand: none until set.
class ColorSchemeMemory : public ColorScheme {
    Q_OBJECT
public:
    using ColorScheme::ColorScheme;

    std::optional<Preference> preference() const override { return preference_; }
    // Announces a change only when the value differs.
    void setPreference(std::optional<Preference> preference);

private:
    std::optional<Preference> preference_;
};

} // namespace quillmet
