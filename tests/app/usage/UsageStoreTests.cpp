/*
 * Tests the usage store's two halves: the queue of alerts that dismiss themselves, and the
 * fetching of usage per provider. Time in the store comes from a manual clock, so dismissals,
 * throttling and polling move only when a test advances it. Fetches run on real worker threads
 * against FakeFetcher, and their results come back as queued calls, so a test has to run the event
 * loop, usually through settle, before it looks at snapshots, errors or the alerts they raise.
 */
#include <gtest/gtest.h>

#include "UsageStore.h"
#include "platform/ManualClock.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <variant>

namespace quillmet::test {
namespace {

using Kind = UsageAlert::Kind;
using std::chrono::seconds;

// Answers each provider with the result set for it; a held provider's fetch
// waits on its worker thread until it is released.
class FakeFetcher {
public:
    using Result = std::variant<UsageSnapshot, UsageError, Error, std::runtime_error>;

    void answer(UsageProvider provider, Result result) {
        std::lock_guard guard(lock_);
        results_.insert_or_assign(provider, std::move(result));
    }
    void hold(UsageProvider provider) {
        std::lock_guard guard(lock_);
        held_.insert(provider);
    }
    void release(UsageProvider provider) {
        {
            std::lock_guard guard(lock_);
            held_.erase(provider);
        }
        // Workers of several providers may wait on the one condition, so all are woken and each
        // checks its own provider again.
        changed_.notify_all();
    }
    int calls(UsageProvider provider) {
        std::lock_guard guard(lock_);
        // The subscript adds a zero for a provider that was never fetched, which is why this
        // method is not const.
        return calls_[provider];
    }
    int totalCalls() {
        std::lock_guard guard(lock_);
        int total = 0;
        for (const auto& [provider, count] : calls_)
            total += count;
        return total;
    }

    UsageSnapshot fetch(UsageProvider provider) {
        std::unique_lock guard(lock_);
        // Counted before the wait, so a held fetch already shows in calls().
        ++calls_[provider];
        // Waiting gives up the lock, so answer(), release() and fetches of other providers can go
        // on meanwhile.
        changed_.wait(guard, [&] { return held_.count(provider) == 0; });
        // Looked up after the wait: an answer set while the provider was held is the one
        // delivered.
        auto found = results_.find(provider);
        // A provider without an answer fails, so tests that don't care about the result need not
        // set one.
        if (found == results_.end()) throw UsageError::unreadable();
        // Each error is thrown with its own type, because the store shows the text of some types
        // and not of others.
        if (auto* error = std::get_if<UsageError>(&found->second)) throw *error;
        if (auto* error = std::get_if<Error>(&found->second)) throw *error;
        if (auto* error = std::get_if<std::runtime_error>(&found->second)) throw *error;
        UsageSnapshot snapshot = std::get<UsageSnapshot>(found->second);
        // Overrides the provider in the stored result, so snapshotUsing(20) set as the answer for
        // codex comes back as a codex snapshot.
        snapshot.provider = provider;
        return snapshot;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<UsageProvider, Result> results_;
    std::map<UsageProvider, int> calls_;
    std::set<UsageProvider> held_;
};

// One window, "session", with `used` percent used.
UsageSnapshot snapshotUsing(double used, UsageProvider provider = UsageProvider::claude) {
    UsageSnapshot snapshot;
    snapshot.provider = provider;
    snapshot.plan = "Pro";
    // 18000 seconds are the five hours of the title.
    snapshot.windows.emplace_back("session", "Session · 5 h", used, std::nullopt, 18000.0);
    return snapshot;
}

UsageAlert alert(Kind kind, UsageProvider provider = UsageProvider::claude) {
    UsageAlert value;
    // A fresh id for each alert lets a test tell two of the same kind apart.
    value.id = UUID::random();
    value.kind = kind;
    value.provider = provider;
    value.windowTitle = "Session · 5 h";
    return value;
}

class UsageStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
    bool cursorInstalled = false;
    std::unique_ptr<UsageStore> store;

    void SetUp() override {
        // Claude alone unless a test switches others on.
        defaults->setValue(UsageStore::showUsageKey(UsageProvider::codex), false);
        makeStore();
    }
    void TearDown() override {
        // Fetches still running are brought home before the store goes. A test that holds a
        // provider must release it first, or this waits out its limit.
        settle();
        store.reset();
    }

    void makeStore() {
        UsageStore::Environment environment;
        environment.clock = clock;
        environment.defaults = defaults;
        // The closure shares ownership of the fetcher, so a worker that outlives the store, or
        // even the fixture, still has a live object to call.
        auto fake = fetcher;
        environment.fetch = [fake](UsageProvider provider) { return fake->fetch(provider); };
        // Reads the flag at each call, so a test can change it without a new store.
        environment.cursorInstalled = [this] { return cursorInstalled; };
        store = std::make_unique<UsageStore>(std::move(environment));
    }

    // Runs the event loop until `done` holds (the fetch results come back as queued calls).
    static bool waitUntil(const std::function<bool()>& done) {
        // The limit runs on real time, since the workers do too; the manual clock would never
        // reach it.
        const auto limit = std::chrono::steady_clock::now() + seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // Results are delivered here, on the test's thread. The short sleep below keeps the
            // loop from spinning while a worker is busy.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    // Every fetch in flight has come back.
    void settle() const {
        // A failed ASSERT returns from settle() only: the test is marked as failed but carries on
        // after the call.
        if (store) ASSERT_TRUE(waitUntil([this] { return store->refreshing().empty(); }));
    }
    void refreshAndSettle(bool force) {
        store->refresh(force);
        settle();
    }

    void enable(UsageProvider provider, bool on) {
        defaults->setValue(UsageStore::showUsageKey(provider), on);
    }
    size_t queued() const { return store->alerts().size(); }
};

// MARK: - Alert queue

TEST_F(UsageStoreTest, AlertsStayTheirDurationOneAfterTheOther) {
    // Brake choices are offered for codex only.
    store->setOffersChoice([](const UsageAlert& alert) { return alert.provider == UsageProvider::codex; });
    store->enqueue({alert(Kind::low), alert(Kind::critical), alert(Kind::critical, UsageProvider::codex),
                    alert(Kind::regenerated), alert(Kind::low, UsageProvider::codex)});

    // How long each alert stays once it reaches the front: 4.5 s, 7 s without
    // brake choices, 45 s with them (a low codex alert offers none).
    const std::vector<double> durations{4.5, 7.0, 45.0, 4.5, 4.5};
    // Each round checks both sides of one dismissal. In round 0 five alerts are queued at 4.49 s
    // and four at 4.5 s; in round 1 the next one leaves 7 s later. An alert's time starts when it
    // reaches the front, not when it is queued.
    for (size_t index = 0; index < durations.size(); ++index) {
        SCOPED_TRACE(index);
        clock->advance(durations[index] - 0.01);
        EXPECT_EQ(queued(), durations.size() - index);
        clock->advance(0.01);
        EXPECT_EQ(queued(), durations.size() - index - 1);
    }
    // The last dismissal must not leave a timer behind for an empty queue.
    EXPECT_EQ(clock->scheduledCount(), 0u);
}

TEST_F(UsageStoreTest, AlertsAppendedLaterKeepTheFrontAlertsDismissal) {
    store->enqueue({alert(Kind::low)});
    clock->advance(3.0);
    store->enqueue({alert(Kind::critical)});
    // 3.0 + 1.5 s make the first alert's 4.5 s, so the later enqueue did not restart its timer.
    // The critical one gets its 7 s from here and would leave at 11.5 s.
    clock->advance(1.5);
    ASSERT_EQ(queued(), 1u);
    EXPECT_EQ(store->alerts().front().kind, Kind::critical);
    clock->advance(6.99);
    EXPECT_EQ(queued(), 1u);
    clock->advance(0.01);
    EXPECT_EQ(queued(), 0u);
}

TEST_F(UsageStoreTest, HoldKeepsTheAlertAndReleaseGivesAFullDuration) {
    store->enqueue({alert(Kind::low), alert(Kind::low)});
    clock->advance(2.5);
    store->setHoldAlert(true); // two seconds before its dismissal
    // Holding cancels the pending dismissal instead of letting it fire and be ignored.
    EXPECT_EQ(clock->scheduledCount(), 0u);
    clock->advance(600.0);
    EXPECT_EQ(queued(), 2u);

    store->setHoldAlert(false);
    // The 2.5 s spent before the hold don't count: a full 4.5 s runs from the release, not the 2 s
    // that were left.
    clock->advance(4.49);
    EXPECT_EQ(queued(), 2u);
    clock->advance(0.01);
    EXPECT_EQ(queued(), 1u);

    // Dismissed by the user while held: the next one waits for the hold to end.
    store->setHoldAlert(true);
    store->enqueue({alert(Kind::critical)});
    // Removes the second low alert and leaves the critical one in front, with no timer because the
    // hold is still on.
    store->dismissCurrentAlert();
    ASSERT_EQ(queued(), 1u);
    clock->advance(600.0);
    EXPECT_EQ(queued(), 1u);
    store->setHoldAlert(false);
    // The critical alert was in front for 600 s of hold, yet its 7 s begin only now.
    clock->advance(6.99);
    EXPECT_EQ(queued(), 1u);
    clock->advance(0.01);
    EXPECT_EQ(queued(), 0u);
}

TEST_F(UsageStoreTest, HoldingAnEmptyQueueArmsNothingWhenAlertsArrive) {
    store->setHoldAlert(true);
    store->enqueue({alert(Kind::low)});
    clock->advance(100.0);
    EXPECT_EQ(queued(), 1u);
    // Nothing was armed while held, so the end of the hold has to start the 4.5 s itself.
    store->setHoldAlert(false);
    clock->advance(4.5);
    EXPECT_EQ(queued(), 0u);
}

TEST_F(UsageStoreTest, DirectWritesArmAndCancelNothing) {
    store->dismissCurrentAlert(); // empty: nothing happens, nothing is armed
    EXPECT_EQ(clock->scheduledCount(), 0u);

    // Writing the queue directly bypasses the timers, so the alert is still there after 1000 s and
    // leaves only when dismissed by hand.
    store->setAlerts({alert(Kind::low)});
    clock->advance(1000.0);
    EXPECT_EQ(queued(), 1u);
    store->dismissCurrentAlert();
    EXPECT_EQ(queued(), 0u);

    // A pending dismissal still fires, on whatever is first by then.
    store->enqueue({alert(Kind::low)});
    const UsageAlert written = alert(Kind::critical);
    store->setAlerts({written, alert(Kind::low)});
    // The 4.5 s of the replaced low alert are still running and remove `written`, though a
    // critical alert would have had 7 s of its own.
    clock->advance(4.5);
    ASSERT_EQ(queued(), 1u);
    EXPECT_NE(store->alerts().front().id, written.id);
}

TEST_F(UsageStoreTest, AlertsOffDropsDetectedAlertsForGood) {
    fetcher->answer(UsageProvider::claude, snapshotUsing(40));
    // The first result, 60 remaining, only gives the next one something to be compared with.
    refreshAndSettle(true);
    defaults->setValue(UsageStore::alertsKey, false);
    fetcher->answer(UsageProvider::claude, snapshotUsing(60)); // remaining 60 → 40: low
    refreshAndSettle(true);
    EXPECT_EQ(queued(), 0u);

    defaults->setValue(UsageStore::alertsKey, true);
    // The snapshot moved on to 40 remaining while alerts were off. Comparing 40 with 40 crosses
    // nothing, so the missed alert does not come back.
    refreshAndSettle(true);
    EXPECT_EQ(queued(), 0u);

    // A value that is not a Bool counts as unset: alerts on.
    defaults->setValue(UsageStore::alertsKey, "no");
    fetcher->answer(UsageProvider::claude, snapshotUsing(85)); // remaining 40 → 15: critical
    refreshAndSettle(true);
    // The text "no" left alerts on. Had the earlier result not been kept, the drop would be
    // reported from another value than 40.
    ASSERT_EQ(queued(), 1u);
    EXPECT_EQ(store->alerts().front().kind, Kind::critical);
    EXPECT_EQ(store->alerts().front().fromRemaining, 40);
    EXPECT_EQ(store->alerts().front().toRemaining, 15);
}

TEST_F(UsageStoreTest, DemoAlertsAreQueuedAndTheSettingIsLeftAsFound) {
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
    };
    const std::vector<Case> cases{
        {"unset", std::nullopt}, {"false", QVariant(false)}, {"text", QVariant("x")}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Empties the queue so that each case counts only its own three demo alerts.
        store->setAlerts({});
        if (test.stored)
            defaults->setValue(UsageStore::alertsKey, *test.stored);
        else
            defaults->remove(UsageStore::alertsKey);

        store->enqueueDemoAlerts();

        // An unset key must stay absent, not come back holding a default; the next line checks
        // that a stored value keeps its type as well, even the text "x".
        EXPECT_EQ(defaults->contains(UsageStore::alertsKey), test.stored.has_value());
        if (test.stored) EXPECT_EQ(defaults->value(UsageStore::alertsKey), *test.stored);
        ASSERT_EQ(queued(), 3u);
        const auto& alerts = store->alerts();
        EXPECT_EQ(alerts[0].kind, Kind::low);
        EXPECT_EQ(alerts[0].provider, UsageProvider::claude);
        EXPECT_EQ(alerts[0].windowTitle, "Session · 5 h");
        EXPECT_EQ(alerts[0].fromRemaining, 53);
        EXPECT_EQ(alerts[0].toRemaining, 47);
        // The manual clock stands still during the loop, so the times can be compared exactly:
        // 8040 s are 2 h 14 min, and the 190800 s below are 53 h.
        EXPECT_EQ(alerts[0].resetsAt, clock->now() + seconds(8040));
        EXPECT_EQ(alerts[1].kind, Kind::critical);
        EXPECT_EQ(alerts[1].windowTitle, "Week");
        EXPECT_EQ(alerts[1].fromRemaining, 24);
        EXPECT_EQ(alerts[1].toRemaining, 18);
        EXPECT_EQ(alerts[1].resetsAt, clock->now() + seconds(190800));
        EXPECT_EQ(alerts[2].kind, Kind::regenerated);
        EXPECT_EQ(alerts[2].provider, UsageProvider::codex);
        EXPECT_EQ(alerts[2].toRemaining, 100);
        EXPECT_EQ(alerts[2].resetsAt, clock->now() + seconds(18000));
        EXPECT_NE(alerts[0].id, alerts[1].id);
    }
}

// MARK: - Fetching

TEST_F(UsageStoreTest, UnforcedRefreshesAreThrottledFromTheStartOfTheLastAttempt) {
    // A failure stamps the attempt too.
    fetcher->answer(UsageProvider::claude, UsageError::http(500));
    refreshAndSettle(false);
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 1);

    clock->advance(59.0);
    refreshAndSettle(false);
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 1);
    // A wall-clock jump does not release it: the throttle runs on the boot clock.
    clock->setNow(clock->now() + std::chrono::hours(2));
    // Only now() was moved, by two hours; the time since the attempt is still 59 s.
    refreshAndSettle(false);
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 1);

    // Completes the 60 s since the first attempt, so the unforced refresh goes through again.
    clock->advance(1.0);
    refreshAndSettle(false);
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 2);

    // Forced ignores the throttle.
    clock->advance(10.0);
    // Only 10 s after the second attempt, well inside the throttle.
    refreshAndSettle(true);
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 3);
}

TEST_F(UsageStoreTest, AProviderInFlightIsNeverFetchedTwiceAndNeverDelaysAnother) {
    enable(UsageProvider::codex, true);
    fetcher->answer(UsageProvider::claude, snapshotUsing(10));
    fetcher->answer(UsageProvider::codex, snapshotUsing(20));
    fetcher->hold(UsageProvider::claude);

    // The first call starts both providers. The second is forced but finds both in flight and
    // starts nothing.
    store->refresh(false);
    store->refresh(true);
    // Both are marked as refreshing by the calls themselves, before the event loop has run once.
    EXPECT_EQ(store->refreshing(), (UsageStore::ProviderSet{UsageProvider::claude, UsageProvider::codex}));
    // Codex comes back while Claude is still stuck.
    ASSERT_TRUE(waitUntil([this] { return store->snapshots().count(UsageProvider::codex) == 1; }));
    // The count is raised on the worker thread, which may not have started yet, so the test waits
    // for it instead of checking at once.
    ASSERT_TRUE(waitUntil([this] { return fetcher->calls(UsageProvider::claude) == 1; }));
    EXPECT_EQ(store->refreshing(), UsageStore::ProviderSet{UsageProvider::claude});
    // Only codex is free to be fetched again, so its count goes to 2 while claude stays at 1.
    store->refresh(true);
    ASSERT_TRUE(waitUntil([this] { return store->refreshing().count(UsageProvider::codex) == 0; }));
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 1);
    EXPECT_EQ(fetcher->calls(UsageProvider::codex), 2);

    fetcher->release(UsageProvider::claude);
    settle();
    // The refreshes skipped while claude was in flight are not made up for once it is back.
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 1);
    EXPECT_EQ(store->snapshots().at(UsageProvider::claude).windows.front().usedPercent, 10);
}

TEST_F(UsageStoreTest, AFailureKeepsTheLastSnapshotAndShowsItsText) {
    fetcher->answer(UsageProvider::claude, UsageError::http(500));
    refreshAndSettle(true);
    EXPECT_EQ(store->errors().at(UsageProvider::claude), UsageError::http(500).errorDescription());
    // A failure before any success leaves the provider without a snapshot, not with an empty one.
    EXPECT_EQ(store->snapshots().count(UsageProvider::claude), 0u);

    fetcher->answer(UsageProvider::claude, snapshotUsing(30));
    refreshAndSettle(true);
    // A success removes the error, so a provider does not show an old failure beside new figures.
    EXPECT_EQ(store->errors().count(UsageProvider::claude), 0u);
    const UsageSnapshot kept = store->snapshots().at(UsageProvider::claude);

    // Another failure of ours shows its own text, and replaces the last one.
    fetcher->answer(UsageProvider::claude, Error("Trousseau verrouillé."));
    refreshAndSettle(true);
    EXPECT_EQ(store->errors().at(UsageProvider::claude), "Trousseau verrouillé.");
    // Compares the whole snapshot with the copy taken before the failure, not just its percentage.
    EXPECT_EQ(store->snapshots().at(UsageProvider::claude), kept);
    EXPECT_EQ(queued(), 0u); // no alert for a failure

    // A foreign exception's text (which may quote the answer) is never shown.
    fetcher->answer(UsageProvider::claude, std::runtime_error("parse error: last read: '<html>'"));
    refreshAndSettle(true);
    EXPECT_EQ(store->errors().at(UsageProvider::claude), UsageError::unreadable().errorDescription());

    fetcher->answer(UsageProvider::claude, snapshotUsing(35));
    refreshAndSettle(true);
    EXPECT_TRUE(store->errors().empty());
    EXPECT_EQ(store->snapshots().at(UsageProvider::claude).windows.front().usedPercent, 35);
}

TEST_F(UsageStoreTest, EnabledProvidersFollowTheDefaults) {
    struct Case {
        const char* name;
        std::map<UsageProvider, QVariant> stored;
        bool cursor;
        UsageStore::ProviderList expected;
    };
    using P = UsageProvider;
    // Only a stored Bool decides. Otherwise claude and codex are on, cursor follows whether it is
    // installed, and grok is off, so the number 1 for grok changes nothing.
    const std::vector<Case> cases{
        {"nothing stored", {}, false, {P::claude, P::codex}},
        {"cursor installed", {}, true, {P::claude, P::codex, P::cursor}},
        {"grok on, claude off", {{P::grok, true}, {P::claude, false}}, false, {P::codex, P::grok}},
        {"text counts as unset",
         {{P::claude, "false"}, {P::cursor, "true"}, {P::grok, 1}},
         false,
         {P::claude, P::codex}},
        {"cursor off though installed", {{P::cursor, false}}, true, {P::claude, P::codex}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Clears what the last case stored and, in the first round, the codex setting made by
        // SetUp.
        for (UsageProvider provider : allUsageProviders)
            defaults->remove(UsageStore::showUsageKey(provider));
        for (const auto& [provider, value] : test.stored)
            defaults->setValue(UsageStore::showUsageKey(provider), value);
        cursorInstalled = test.cursor;
        EXPECT_EQ(store->enabledProviders(), test.expected);
    }
}

TEST_F(UsageStoreTest, ProvidersSwitchedOffAreNotFetchedAndKeepWhatTheyHold) {
    fetcher->answer(UsageProvider::claude, snapshotUsing(30));
    refreshAndSettle(true);
    enable(UsageProvider::claude, false);
    store->refresh(true);
    // Even a forced refresh passes over a provider that is switched off, while its earlier
    // snapshot stays.
    EXPECT_TRUE(store->refreshing().empty());
    EXPECT_EQ(fetcher->totalCalls(), 1);
    EXPECT_EQ(store->snapshots().count(UsageProvider::claude), 1u);
}

TEST_F(UsageStoreTest, StartRefreshesAtOnceThenEveryFiveMinutes) {
    fetcher->answer(UsageProvider::claude, snapshotUsing(30));
    store->start();
    settle();
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 1);
    // One second short of the 300 s interval. settle() then delivers a fetch if one was started,
    // so an early poll would show in the count.
    clock->advance(299.0);
    settle();
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 1);
    clock->advance(1.0);
    settle();
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 2);
    clock->advance(300.0);
    settle();
    EXPECT_EQ(fetcher->calls(UsageProvider::claude), 3);
}

TEST_F(UsageStoreTest, DemoDataFreezesTheStore) {
    store->start();
    settle();
    // No answer was set, so this first fetch failed; only the number of calls matters here.
    const int before = fetcher->totalCalls();
    store->injectDemo({snapshotUsing(10), snapshotUsing(20, UsageProvider::grok), snapshotUsing(30)});
    EXPECT_TRUE(store->isFrozen());
    // Two of the three demo snapshots are for claude. The later one, with 30 used, replaces the
    // first, which leaves claude and grok.
    EXPECT_EQ(store->snapshots().size(), 2u);
    EXPECT_EQ(store->snapshots().at(UsageProvider::claude).windows.front().usedPercent, 30);

    store->refresh(true);
    EXPECT_TRUE(store->refreshing().empty());
    // 900 s cover three polls of 300 s.
    clock->advance(900.0); // the poll keeps ticking and does nothing
    settle();
    EXPECT_EQ(fetcher->totalCalls(), before);

    // The alert queue still works.
    store->enqueueDemoAlerts();
    EXPECT_EQ(queued(), 3u);
}

TEST_F(UsageStoreTest, AResultArrivingAfterTheStoreIsGoneIsDropped) {
    fetcher->answer(UsageProvider::claude, snapshotUsing(30));
    fetcher->hold(UsageProvider::claude);
    store->refresh(true);
    // The worker is still blocked in fetch() and is released only on the next line, so a store
    // that waited for it on destruction would hang here.
    store.reset();
    fetcher->release(UsageProvider::claude);
    // The worker finishes and its queued call finds no store.
    for (int turn = 0; turn < 50; ++turn) {
        // With the store gone there is no state to wait for, so the loop simply runs for at least
        // 100 ms to let the late result arrive.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    // Reaching this line is the check: the late result must not touch the destroyed store.
    SUCCEED();
}

} // namespace
} // namespace quillmet::test
