/*
 * Decides once, at construction, whether an update controller exists, then forwards check requests
 * to it; the empty bundle and empty factory given here lead to none.
 */
#include "Updater.h"

#include "Snapshot.h"

namespace quillmet {

Updater::Bundle Updater::Bundle::main() {
    return Bundle{};
}

Updater::ControllerFactory Updater::platformFactory() {
    return {};
}

Updater::Updater(const Bundle& bundle, QObject* parent)
    : Updater(bundle, Snapshot::isActive(), platformFactory(), parent) {}

Updater::Updater(const Bundle& bundle, bool snapshotMode, const ControllerFactory& factory, QObject* parent)
    : QObject(parent) {
    const bool declared = bundle.info.count(feedURLKey) > 0 && bundle.info.count(publicKeyKey) > 0;
    // The factory is tested before the call because calling an empty std::function throws.
    if (declared && !snapshotMode && factory) controller_ = factory();
}

Updater::~Updater() = default;

void Updater::checkForUpdates() {
    if (controller_) controller_->checkForUpdates();
}

} // namespace quillmet
