#pragma once

#include "AgentSession.h"
#include "HookInstaller.h"
#include "HookServer.h"
#include "Notifier.h"
#include "SessionStore.h"
#include "Updater.h"
#include "UsageStore.h"
#include "platform/Notifications.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quillmet {

// The application's one long-lived owner of services: the two stores, the
// notifier, the two agents' hook installers, the updater and the loopback hook
// server. Creating it starts nothing; start() brings the services up once.
// Main thread only.
class AppModel : public QObject {
    Q_OBJECT

public:
    using OptionalText = SessionStore::OptionalText;
    using Focus = std::function<void(const AgentSession&)>;

    // What the model reads and starts outside itself.
    struct Environment {
        // The user's home folder: the support folder and the agents' settings are under it.
        std::filesystem::path home;
        // The environment variables that move the agents' settings files.
        std::map<std::string, std::string> variables;
        // The loopback port of the hook server.
        uint16_t port = QuillmetPaths::defaultPort;
        SessionStore::Environment session;
        UsageStore::Environment usage;
        // None: the desktop's notification centre.
        std::shared_ptr<Notifications> notifications;
        // Brings a session's terminal to the front.
        Focus focus;
        Updater::Bundle bundle;
        Updater::ControllerFactory updaterFactory;

        // The process's own: the current user's home and variables, port
        // 47823, one clock and one set of defaults for both stores.
        static Environment standard();
    };

    // The one instance, created on first use and never released.
    static AppModel& shared();

    explicit AppModel(Environment environment, QObject* parent = nullptr);
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    Q_PROPERTY(quillmet::SessionStore::OptionalText installError READ installError NOTIFY installErrorChanged)

    SessionStore& store() const { return *store_; }
    UsageStore& usage() const { return *usage_; }
    Notifier& notifier() const { return *notifier_; }
    // Claude Code's.
    const HookInstaller& installer() const { return *installer_; }
    const HookInstaller& codexInstaller() const { return *codexInstaller_; }
    Updater& updater() const { return *updater_; }
    // Once the listener has been started without error; kept for the process's life.
    HookServer* server() const { return server_.get(); }
    bool servicesStarted() const { return servicesStarted_; }

    // The description of the last failed install or uninstall; none after a success.
    const OptionalText& installError() const { return installError_; }

    // Brings the services up; a second call does nothing.
    void start();

    // The panel's actions. Each refreshes both agents' flags, whichever it acted on.
    Q_INVOKABLE void installHooks();
    Q_INVOKABLE void uninstallHooks();
    Q_INVOKABLE void installCodexHooks();
    Q_INVOKABLE void uninstallCodexHooks();

    // A click on a notification: focuses its session's terminal while the
    // store still knows the session; nothing otherwise.
    void openNotification(const std::optional<std::string>& sessionID);

signals:
    void installErrorChanged();

private:
    struct Gate;

    void startServices();
    void runInstaller(const HookInstaller& installer, void (HookInstaller::*action)() const);
    void refreshInstallFlags();
    void setInstallError(OptionalText text);

    Environment environment_;
    std::shared_ptr<Gate> gate_;
    std::unique_ptr<SessionStore> store_;
    std::unique_ptr<UsageStore> usage_;
    std::shared_ptr<Notifier> notifier_;
    std::unique_ptr<HookInstaller> installer_;
    std::unique_ptr<HookInstaller> codexInstaller_;
    std::unique_ptr<Updater> updater_;
    bool servicesStarted_ = false;
    OptionalText installError_;
    // Last: its thread is stopped before anything it reports to goes.
    std::unique_ptr<HookServer> server_;
};

} // namespace quillmet
