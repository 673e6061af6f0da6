/*
 * Picks the symbol, title and agent count of the confirmation from the arguments alone, keeping no
 * state.
 */
#include "IslandChoiceConfirmation.h"

#include "L10n.h"

namespace quillmet {

// Anything but a pause gets the flag, here and in title(), so a further choice would need its own
// case in both.
std::string IslandChoiceConfirmation::symbol(UsageChoice choice) {
    return choice == UsageChoice::pause ? "pause.circle.fill" : "flag.checkered.circle.fill";
}

std::string IslandChoiceConfirmation::title(UsageChoice choice) {
    return choice == UsageChoice::pause ? tr("En pause au prochain outil", "Pausing at the next tool")
                                        : tr("Finit l’étape en cours", "Finishing the current step");
}

std::string IslandChoiceConfirmation::count(int sessions) {
    return sessions == 1 ? "1 agent" : std::to_string(sessions) + " agents";
}

} // namespace quillmet
