/*
 * Picks symbol and title from the same flag, so both must be given the same decision.
 */
#include "IslandConfirmation.h"

#include "L10n.h"

namespace quillmet {

std::string IslandConfirmation::symbol(bool allowed) {
    return allowed ? "checkmark.circle.fill" : "xmark.circle.fill";
}

std::string IslandConfirmation::title(bool allowed) {
    return allowed ? tr("Autorisé", "Allowed") : tr("Bloqué", "Blocked");
}

} // namespace quillmet
