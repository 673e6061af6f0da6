#pragma once

#include "Usage.h"
#include "UsageAlerts.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QMetaType>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillmet {

// The usage limits as the views see them: the last snapshot and the last error
// of each provider, the providers being fetched, and the queue of usage alerts
// that the island shows one at a time. It polls every 300 s and on demand; the
// fetches block for up to a minute, so each runs on a worker thread of its own
// and its result comes back to the store's thread. Main thread only.
class UsageStore : public QObject {
    Q_OBJECT

public:
    using SnapshotTable = std::map<UsageProvider, UsageSnapshot>;
    using ErrorTable = std::map<UsageProvider, std::string>;
    using ProviderSet = std::set<UsageProvider>;
    using ProviderList = std::vector<UsageProvider>;
    using AlertList = std::vector<UsageAlert>;
    // Returns the provider's snapshot or throws (UsageError for the fetchers'
    // own failures). Called on a worker thread, several at once.
    using Fetch = std::function<UsageSnapshot(UsageProvider)>;
    using OffersChoice = std::function<bool(const UsageAlert&)>;

    // What the store reads and calls outside itself.
    struct Environment {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<UserDefaults> defaults;
        Fetch fetch;
        // Whether the Cursor editor is on this machine, asked on every read.
        std::function<bool()> cursorInstalled;

        // The system clock, the real fetchers and the Cursor test; the user's
        // defaults, or memory-only ones in snapshot mode.
        static Environment standard();
    };

    static constexpr double pollInterval = 300;       // seconds
    static constexpr double throttleInterval = 60;    // seconds between unforced fetches
    static constexpr double choiceAlertDuration = 45; // a critical alert with brake choices
    // How long an alert stays on screen; snapshot mode may change them.
    static inline double alertDuration = 4.5;
    static inline double criticalAlertDuration = 7.0;

    static constexpr const char* alertsKey = "islandUsageAlerts";
    // "showUsage." followed by the provider's id.
    static QString showUsageKey(UsageProvider provider);

    // With the process's own environment.
    explicit UsageStore(QObject* parent = nullptr);
    explicit UsageStore(Environment environment, QObject* parent = nullptr);
    ~UsageStore() override;
    UsageStore(const UsageStore&) = delete;
    UsageStore& operator=(const UsageStore&) = delete;

    Q_PROPERTY(quillmet::UsageStore::SnapshotTable snapshots READ snapshots NOTIFY snapshotsChanged)
    Q_PROPERTY(quillmet::UsageStore::ErrorTable errors READ errors NOTIFY errorsChanged)
    Q_PROPERTY(quillmet::UsageStore::ProviderSet refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(quillmet::UsageStore::AlertList alerts READ alerts WRITE setAlerts NOTIFY alertsChanged)
    Q_PROPERTY(bool holdAlert READ holdAlert WRITE setHoldAlert NOTIFY holdAlertChanged)

    // The last successful fetch of each provider; a later failure keeps it.
    const SnapshotTable& snapshots() const { return snapshots_; }
    // The user text of each provider's last failed fetch, until its next success.
    const ErrorTable& errors() const { return errors_; }
    // The providers with a fetch in flight.
    const ProviderSet& refreshing() const { return refreshing_; }
    // The alert queue in arrival order; the first one is on screen.
    const AlertList& alerts() const { return alerts_; }
    // A direct write (snapshot mode) arms and cancels no dismissal.
    void setAlerts(AlertList alerts);

    // True while the pointer is over the island's alert card: no alert is then
    // dismissed. Setting it cancels the pending dismissal; clearing it gives the
    // alert on screen a fresh full duration.
    bool holdAlert() const { return holdAlert_; }
    void setHoldAlert(bool hold);

    // Whether the island offers brake choices for an alert (45 s on screen
    // instead of 7 s for a critical one); false for every alert until replaced.
    void setOffersChoice(OffersChoice offersChoice);

    // Read from the defaults on every call, in provider order: claude and codex
    // on, cursor on when the editor is installed, grok off, unless a Bool is stored.
    ProviderList enabledProviders() const;
    // "islandUsageAlerts", true unless false is stored.
    bool alertsEnabled() const;

    // A first forced refresh, then one every 300 s for the life of the store.
    void start();
    // Starts the fetches due: one at a time per provider; unforced, at most one
    // per provider per 60 s. Returns at once; results arrive later.
    void refresh(bool force);

    // Queues detected alerts; dropped while island alerts are off.
    void enqueue(const AlertList& alerts);
    // Removes the alert on screen and arms the next one's dismissal.
    void dismissCurrentAlert();

    // Snapshot mode: demo data, and no fetching for the rest of the store's life.
    void injectDemo(const std::vector<UsageSnapshot>& snapshots);
    bool isFrozen() const { return frozen_; }
    // Three sample alerts, queued even while island alerts are off; the setting
    // is left as it was found.
    void enqueueDemoAlerts();

    const Environment& environment() const { return environment_; }

signals:
    void snapshotsChanged();
    void errorsChanged();
    void refreshingChanged();
    void alertsChanged();
    void holdAlertChanged();

private:
    struct Gate;

    void armPoll();
    void launch(UsageProvider provider);
    void applySnapshot(UsageProvider provider, UsageSnapshot snapshot);
    void applyError(UsageProvider provider, std::string text);
    void scheduleDismiss();
    double dismissSeconds() const;

    Environment environment_; // first: the clock outlives the work below
    std::shared_ptr<Gate> gate_;

    SnapshotTable snapshots_;
    ErrorTable errors_;
    ProviderSet refreshing_;
    AlertList alerts_;
    bool holdAlert_ = false;
    OffersChoice offersChoice_;
    // When each provider's last fetch started, on the boot clock: a change of
    // the wall clock neither blocks nor releases a fetch.
    std::map<UsageProvider, Clock::Duration> lastAttempt_;
    bool frozen_ = false;
    std::unique_ptr<ScheduledWork> dismissTask_;
    std::unique_ptr<ScheduledWork> pollTimer_;
};

} // namespace quillmet

Q_DECLARE_METATYPE(quillmet::UsageStore::SnapshotTable)
Q_DECLARE_METATYPE(quillmet::UsageStore::ErrorTable)
Q_DECLARE_METATYPE(quillmet::UsageStore::ProviderSet)
Q_DECLARE_METATYPE(quillmet::UsageStore::AlertList)
