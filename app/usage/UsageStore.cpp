#include "UsageStore.h"

#include "CursorAuth.h"
#include "Error.h"
#include "L10n.h"
#include "Snapshot.h"
#include "UUID.h"
#include "UsageFetcher.h"
#include "platform/SystemClock.h"

#include <QMetaObject>

#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace quillmet {

// The way back from the fetch threads. The store clears `store` before it goes,
// so nothing is posted to a destroyed object; a call posted before is
// discarded by Qt with the object.
struct UsageStore::Gate {
    std::mutex lock;
    UsageStore* store = nullptr;

    template <typename Work> void post(Work work) {
        std::lock_guard guard(lock);
        if (store == nullptr) return;
        QMetaObject::invokeMethod(store, std::move(work), Qt::QueuedConnection);
    }
};

namespace {

bool enabledByDefault(UsageProvider provider, const std::function<bool()>& cursorInstalled) {
    switch (provider) {
    case UsageProvider::claude:
    case UsageProvider::codex:
        return true;
    case UsageProvider::cursor:
        return cursorInstalled && cursorInstalled();
    case UsageProvider::grok:
        return false;
    }
    return false;
}

UsageAlert sampleAlert(UsageAlert::Kind kind, UsageProvider provider, std::string title, double from,
                       double to, Clock::Date resetsAt) {
    UsageAlert alert;
    alert.id = UUID::random();
    alert.kind = kind;
    alert.provider = provider;
    alert.windowTitle = std::move(title);
    alert.fromRemaining = from;
    alert.toRemaining = to;
    alert.resetsAt = resetsAt;
    return alert;
}

} // namespace

// MARK: - Life

UsageStore::Environment UsageStore::Environment::standard() {
    Environment environment;
    environment.clock = std::make_shared<SystemClock>();
    environment.fetch = [](UsageProvider provider) { return UsageFetcher::fetch(provider); };
    if (Snapshot::isActive()) {
        // Demo data must never reach the user's own settings, and what the
        // demo shows must not depend on what is installed where it renders.
        environment.defaults = UserDefaults::inMemory();
        for (UsageProvider provider : allUsageProviders)
            environment.defaults->setValue(showUsageKey(provider),
                                           Snapshot::demoShowsUsage(usageProviderID(provider)));
        environment.cursorInstalled = [] {
            return Snapshot::demoShowsUsage(usageProviderID(UsageProvider::cursor));
        };
        return environment;
    }
    environment.defaults = UserDefaults::standard();
    environment.cursorInstalled = [] { return CursorAuth::isInstalled(); };
    return environment;
}

QString UsageStore::showUsageKey(UsageProvider provider) {
    return QStringLiteral("showUsage.") + QString::fromStdString(usageProviderID(provider));
}

UsageStore::UsageStore(QObject* parent) : UsageStore(Environment::standard(), parent) {}

UsageStore::UsageStore(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), gate_(std::make_shared<Gate>()) {
    if (!environment_.clock) environment_.clock = std::make_shared<SystemClock>();
    if (!environment_.defaults) environment_.defaults = UserDefaults::inMemory();
    if (!environment_.fetch)
        environment_.fetch = [](UsageProvider provider) { return UsageFetcher::fetch(provider); };
    if (!environment_.cursorInstalled)
        environment_.cursorInstalled = [] { return CursorAuth::isInstalled(); };
    gate_->store = this;
}

UsageStore::~UsageStore() {
    {
        std::lock_guard guard(gate_->lock);
        gate_->store = nullptr;
    }
    // The delayed work goes before the clock it was scheduled on.
    dismissTask_.reset();
    pollTimer_.reset();
}

// MARK: - Published fields

void UsageStore::setAlerts(AlertList alerts) {
    alerts_ = std::move(alerts);
    emit alertsChanged();
}

void UsageStore::setHoldAlert(bool hold) {
    const bool changed = holdAlert_ != hold;
    holdAlert_ = hold;
    if (hold)
        dismissTask_.reset();
    else
        scheduleDismiss();
    if (changed) emit holdAlertChanged();
}

void UsageStore::setOffersChoice(OffersChoice offersChoice) {
    offersChoice_ = std::move(offersChoice);
}

// MARK: - Settings

UsageStore::ProviderList UsageStore::enabledProviders() const {
    ProviderList providers;
    for (UsageProvider provider : allUsageProviders) {
        const std::optional<bool> stored = environment_.defaults->boolValue(showUsageKey(provider));
        if (stored.value_or(enabledByDefault(provider, environment_.cursorInstalled)))
            providers.push_back(provider);
    }
    return providers;
}

bool UsageStore::alertsEnabled() const {
    return environment_.defaults->boolValue(alertsKey, true);
}

// MARK: - Polling

void UsageStore::start() {
    refresh(true);
    armPoll();
}

void UsageStore::armPoll() {
    // On the boot clock: a poll that came due during sleep runs right after wake.
    pollTimer_ = environment_.clock->schedule(Clock::seconds(pollInterval), Clock::Kind::boot, [this] {
        armPoll();
        refresh(true);
    });
}

void UsageStore::refresh(bool force) {
    if (frozen_) return;
    for (UsageProvider provider : enabledProviders()) {
        if (refreshing_.count(provider) > 0) continue;
        const Clock::Duration now = environment_.clock->bootTime();
        if (!force) {
            auto last = lastAttempt_.find(provider);
            if (last != lastAttempt_.end() && now - last->second < Clock::seconds(throttleInterval)) continue;
        }
        lastAttempt_[provider] = now;
        refreshing_.insert(provider);
        emit refreshingChanged();
        launch(provider);
    }
}

void UsageStore::launch(UsageProvider provider) {
    std::shared_ptr<Gate> gate = gate_;
    Fetch fetch = environment_.fetch;
    try {
        // A thread per fetch: a fetch blocks for up to a minute, and no
        // provider may wait for another's. The thread owns nothing of the store.
        std::thread([gate, fetch, provider] {
            std::optional<UsageSnapshot> snapshot;
            std::string failure;
            try {
                snapshot = fetch(provider);
            } catch (const UsageError& error) {
                failure = error.errorDescription();
            } catch (const Error& error) {
                failure = error.what();
            } catch (...) {
                // Anyone else's text may be technical or quote the server's
                // answer: the panel shows ours instead.
                failure = UsageError::unreadable().errorDescription();
            }
            gate->post([gate, provider, snapshot, failure] {
                // Under the lock that the post was made under, so the results
                // written on the worker are seen whole here.
                std::unique_lock guard(gate->lock);
                UsageStore* store = gate->store;
                guard.unlock();
                if (store == nullptr) return;
                if (snapshot)
                    store->applySnapshot(provider, *snapshot);
                else
                    store->applyError(provider, failure);
            });
        }).detach();
    } catch (const std::system_error& error) {
        applyError(provider, error.what());
    }
}

void UsageStore::applySnapshot(UsageProvider provider, UsageSnapshot snapshot) {
    std::optional<UsageSnapshot> previous;
    if (auto found = snapshots_.find(provider); found != snapshots_.end()) previous = found->second;
    const UsageSnapshot& current = snapshots_[provider] = std::move(snapshot);
    AlertList detected = UsageAlertDetector::alerts(previous, current);
    emit snapshotsChanged();
    if (errors_.erase(provider) > 0) emit errorsChanged();
    if (refreshing_.erase(provider) > 0) emit refreshingChanged();
    enqueue(detected);
}

void UsageStore::applyError(UsageProvider provider, std::string text) {
    errors_[provider] = std::move(text);
    emit errorsChanged();
    if (refreshing_.erase(provider) > 0) emit refreshingChanged();
}

// MARK: - Alert queue

void UsageStore::enqueue(const AlertList& alerts) {
    if (!alertsEnabled() || alerts.empty()) return;
    const bool wasEmpty = alerts_.empty();
    alerts_.insert(alerts_.end(), alerts.begin(), alerts.end());
    emit alertsChanged();
    if (wasEmpty) scheduleDismiss();
}

void UsageStore::dismissCurrentAlert() {
    if (alerts_.empty()) return;
    alerts_.erase(alerts_.begin());
    emit alertsChanged();
    scheduleDismiss();
}

double UsageStore::dismissSeconds() const {
    if (alerts_.empty()) return alertDuration;
    const UsageAlert& first = alerts_.front();
    if (first.kind != UsageAlert::Kind::critical) return alertDuration;
    return offersChoice_ && offersChoice_(first) ? choiceAlertDuration : criticalAlertDuration;
}

void UsageStore::scheduleDismiss() {
    dismissTask_.reset();
    if (alerts_.empty() || holdAlert_) return;
    // Counted on the boot clock: an alert shown before a sleep is gone at wake.
    dismissTask_ = environment_.clock->schedule(Clock::seconds(dismissSeconds()), Clock::Kind::boot, [this] {
        // Done with: whatever is armed next is a new task.
        auto fired = std::move(dismissTask_);
        dismissCurrentAlert();
    });
}

// MARK: - Demo

void UsageStore::injectDemo(const std::vector<UsageSnapshot>& snapshots) {
    frozen_ = true;
    for (const UsageSnapshot& snapshot : snapshots)
        snapshots_[snapshot.provider] = snapshot;
    emit snapshotsChanged();
}

void UsageStore::enqueueDemoAlerts() {
    const Clock::Date now = environment_.clock->now();
    UserDefaults& defaults = *environment_.defaults;
    const QVariant stored = defaults.value(alertsKey);
    defaults.setValue(alertsKey, true);

    using Kind = UsageAlert::Kind;
    using std::chrono::seconds;
    enqueue({
        sampleAlert(Kind::low, UsageProvider::claude, "Session · 5 h", 53, 47, now + seconds(8040)),
        sampleAlert(Kind::critical, UsageProvider::claude, quillmet::tr("Semaine", "Week"), 24, 18,
                    now + seconds(190800)),
        sampleAlert(Kind::regenerated, UsageProvider::codex, "Session · 5 h", 6, 100, now + seconds(18000)),
    });

    if (stored.isValid())
        defaults.setValue(alertsKey, stored);
    else
        defaults.remove(alertsKey);
}

} // namespace quillmet
