#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quillmet {

// The software-update framework's standard controller: it starts checking on
// its own schedule when created, and checks at once on request.
class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    virtual void checkForUpdates() = 0;
};

// A thin owner of the update controller. There is one only when the
// application declares where its updates come from and the key they are
// signed with, when an update framework exists on this platform, and never in
// snapshot mode. The panel's footer offers its check only when there is one.
class Updater : public QObject {
    Q_OBJECT

public:
    // What the application declares about itself: its information entries.
    struct Bundle {
        std::map<std::string, std::string> info;

        // The running application's declarations. A Linux build declares no
        // update feed and no signing key.
        static Bundle main();
    };

    // Builds the platform framework's controller, started automatically.
    using ControllerFactory = std::function<std::unique_ptr<UpdaterController>()>;

    // The entries the update framework reads; their values are not examined here.
    static constexpr const char* feedURLKey = "UpdateFeedURL";
    static constexpr const char* publicKeyKey = "UpdatePublicKey";

    // With this platform's framework (none on Linux) and the process's snapshot test.
    explicit Updater(const Bundle& bundle, QObject* parent = nullptr);
    Updater(const Bundle& bundle, bool snapshotMode, const ControllerFactory& factory,
            QObject* parent = nullptr);
    ~Updater() override;

    // Nothing when the application has no update feed, no signing key or no
    // update framework, or in snapshot mode.
    UpdaterController* controller() const { return controller_.get(); }
    bool canCheckForUpdates() const { return controller_ != nullptr; }
    // The footer's action; nothing without a controller.
    Q_INVOKABLE void checkForUpdates();

    // The framework of this platform; none on Linux.
    static ControllerFactory platformFactory();

private:
    std::unique_ptr<UpdaterController> controller_;
};

} // namespace quillmet
