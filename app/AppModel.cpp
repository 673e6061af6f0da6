#include "AppModel.h"

#include "QuillmetPaths.h"
#include "Snapshot.h"
#include "TerminalFocus.h"

#include <QMetaObject>

#include <exception>
#include <mutex>
#include <utility>

namespace quillmet {

// The way in from the hook server's thread. The model clears `model` before it
// goes, so nothing is posted to a destroyed object.
struct AppModel::Gate {
    std::mutex lock;
    AppModel* model = nullptr;

    template <typename Work> void post(Work work) {
        std::lock_guard guard(lock);
        if (model == nullptr) return;
        QMetaObject::invokeMethod(model, std::move(work), Qt::QueuedConnection);
    }
};

AppModel::Environment AppModel::Environment::standard() {
    Environment environment;
    HookInstaller::Environment agents = HookInstaller::Environment::current();
    environment.home = agents.home;
    environment.variables = agents.variables;
    environment.session = SessionStore::Environment::standard();
    environment.usage = UsageStore::Environment::standard();
    // Both stores read the same settings on the same clock.
    environment.usage.clock = environment.session.clock;
    environment.usage.defaults = environment.session.defaults;
    environment.focus = [](const AgentSession& session) { TerminalFocus::focus(session); };
    environment.bundle = Updater::Bundle::main();
    environment.updaterFactory = Updater::platformFactory();
    return environment;
}

AppModel& AppModel::shared() {
    // Never released: the process ends without tearing its services down, and
    // no destructor runs after the application object is gone.
    static AppModel* const instance = std::make_unique<AppModel>(Environment::standard()).release();
    return *instance;
}

AppModel::AppModel(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), gate_(std::make_shared<Gate>()) {
    gate_->model = this;
    store_ = std::make_unique<SessionStore>(environment_.session);
    usage_ = std::make_unique<UsageStore>(environment_.usage);
    notifier_ = environment_.notifications
                    ? std::make_shared<Notifier>(environment_.notifications, store_->environment().clock)
                    : std::make_shared<Notifier>();
    const QuillmetPaths paths(environment_.home);
    const HookInstaller::Environment agents{environment_.home, environment_.variables};
    installer_ = std::make_unique<HookInstaller>(HookInstaller::Agent::claude, std::nullopt, paths, agents);
    codexInstaller_ =
        std::make_unique<HookInstaller>(HookInstaller::Agent::codex, std::nullopt, paths, agents);
    updater_ =
        std::make_unique<Updater>(environment_.bundle, Snapshot::isActive(), environment_.updaterFactory);
}

AppModel::~AppModel() {
    {
        std::lock_guard guard(gate_->lock);
        gate_->model = nullptr;
    }
    // The listener's thread ends before the stores it hands events to.
    server_.reset();
}

void AppModel::start() {
    startServices();
}

void AppModel::startServices() {
    if (servicesStarted_) return;
    servicesStarted_ = true;

    notifier_->setStore(store_.get());
    QPointer<AppModel> self(this);
    notifier_->setOnOpen([self](const std::optional<std::string>& sessionID) {
        if (self) self->openNotification(sessionID);
    });
    store_->setNotifier(notifier_);
    notifier_->setUp();

    // Every failure on the way to a listening server ends up as the one server
    // error; the rest of the start goes on regardless.
    OptionalText failure;
    std::optional<std::string> token;
    try {
        token = QuillmetPaths(environment_.home).prepare();
    } catch (const std::exception& error) {
        failure = HookServer::failureText(error);
    }
    if (token) {
        auto server = std::make_unique<HookServer>(environment_.port, *token, store_->hookHandler());
        // The relay reads the port file at every call: it names the port really
        // bound, and this process as its holder, before the first connection is
        // taken.
        server->setOnBound(
            [paths = QuillmetPaths(environment_.home)](uint16_t port) { paths.publishPort(port); });
        std::shared_ptr<Gate> gate = gate_;
        server->setOnStateChange([gate](std::optional<std::string> text) {
            gate->post([gate, text] {
                std::unique_lock guard(gate->lock);
                AppModel* model = gate->model;
                guard.unlock();
                if (model != nullptr) model->store_->setServerError(text);
            });
        });
        server->setOnRefused([gate](HookEvent event) {
            gate->post([gate, event = std::move(event)] {
                std::unique_lock guard(gate->lock);
                AppModel* model = gate->model;
                guard.unlock();
                if (model != nullptr) model->store_->noteRefused(event);
            });
        });
        try {
            server->start();
            server_ = std::move(server);
        } catch (const std::exception& error) {
            failure = HookServer::failureText(error);
        }
    }
    if (failure) store_->setServerError(failure);

    // Only an installation the user made and that is now incomplete is
    // refreshed: a first installation is always the user's own action.
    for (const HookInstaller* installer : {installer_.get(), codexInstaller_.get()}) {
        if (!installer->needsUpgrade()) continue;
        try {
            installer->install();
        } catch (const std::exception&) {
            // Silent: the flags below show what is on disk.
        }
    }
    refreshInstallFlags();

    usage_->start();
}

// MARK: - Install actions

void AppModel::installHooks() {
    runInstaller(*installer_, &HookInstaller::install);
}
void AppModel::uninstallHooks() {
    runInstaller(*installer_, &HookInstaller::uninstall);
}
void AppModel::installCodexHooks() {
    runInstaller(*codexInstaller_, &HookInstaller::install);
}
void AppModel::uninstallCodexHooks() {
    runInstaller(*codexInstaller_, &HookInstaller::uninstall);
}

void AppModel::runInstaller(const HookInstaller& installer, void (HookInstaller::*action)() const) {
    try {
        (installer.*action)();
        setInstallError(std::nullopt);
    } catch (const std::exception& error) {
        setInstallError(std::string(error.what()));
    }
    refreshInstallFlags();
}

void AppModel::refreshInstallFlags() {
    store_->setHooksInstalled(installer_->isInstalled());
    store_->setCodexHooksInstalled(codexInstaller_->isInstalled());
}

void AppModel::setInstallError(OptionalText text) {
    if (installError_ == text) return;
    installError_ = std::move(text);
    emit installErrorChanged();
}

// MARK: - Notifications

void AppModel::openNotification(const std::optional<std::string>& sessionID) {
    if (!sessionID) return;
    const auto found = store_->sessions().find(*sessionID);
    if (found == store_->sessions().end()) return;
    if (environment_.focus) environment_.focus(found->second);
}

} // namespace quillmet
