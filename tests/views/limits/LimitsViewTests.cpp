#include <gtest/gtest.h>

#include <QQmlContext>
#include <QTest>

#include <unicode/timezone.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <variant>

#include "L10n.h"
#include "LimitsModel.h"
#include "MenuContentViewModel.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "UsageStore.h"
#include "platform/ManualClock.h"

namespace quillmet::test {
namespace {

using namespace std::chrono;
using P = UsageProvider;

// Answers each provider with the result set for it; a held provider's fetch
// waits on its worker thread until released.
class FakeFetcher {
public:
    using Result = std::variant<UsageSnapshot, UsageError>;

    ~FakeFetcher() { releaseAll(); }

    void answer(P provider, Result result) {
        std::lock_guard guard(lock_);
        results_.insert_or_assign(provider, std::move(result));
    }
    void hold(P provider) {
        std::lock_guard guard(lock_);
        held_.insert(provider);
    }
    void releaseAll() {
        {
            std::lock_guard guard(lock_);
            held_.clear();
        }
        changed_.notify_all();
    }

    UsageSnapshot fetch(P provider) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return held_.count(provider) == 0; });
        auto found = results_.find(provider);
        if (found == results_.end()) throw UsageError::unreadable();
        if (auto* error = std::get_if<UsageError>(&found->second)) throw *error;
        return std::get<UsageSnapshot>(found->second);
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<P, Result> results_;
    std::set<P> held_;
};

// A usage store on a manual clock, memory-only defaults and the fake fetcher,
// shown in the panel's content tile (360 pt wide, padded 8) on the dark scheme.
class LimitsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousZone.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Paris"));
        clock = std::make_shared<ManualClock>(sys_days{year{2025} / January / 15} + hours{9});
        defaults = UserDefaults::inMemory();
        UsageStore::Environment environment;
        environment.clock = clock;
        environment.defaults = defaults;
        environment.fetch = [fetcher = fetcher](P provider) { return fetcher->fetch(provider); };
        environment.cursorInstalled = [] { return false; };
        store = std::make_unique<UsageStore>(environment);
    }
    void TearDown() override {
        fetcher->releaseAll();
        // Let the released fetches come back before the store goes.
        QTest::qWaitFor([&] { return store->refreshing().empty(); }, 2000);
        scene.reset();
        store.reset();
        icu::TimeZone::adoptDefault(previousZone.release());
        L10n::setEnglishForTesting(true);
    }

    void enable(P provider, bool on) { defaults->setValue(UsageStore::showUsageKey(provider), on); }

    // Refreshes and waits until only the held providers are still in flight.
    void refreshAndSettle(std::set<P> held = {}) {
        store->refresh(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->refreshing() == held; }, 5000));
    }

    QQuickItem* show() {
        scene = std::make_unique<QuickScene>();
        scene->engine().rootContext()->setContextProperty(QStringLiteral("testStore"), store.get());
        QQuickItem* root = scene->load(R"(
import QtQuick
import QtQuick.Layouts
import Quillmet.Views

Item {
    width: 384
    height: tile.height + 24
    GlassTile {
        id: tile
        x: 12
        y: 12
        width: 360
        padding: 8
        cornerRadius: 24
        LimitsView {
            objectName: "limits"
            usage: testStore
            Layout.fillWidth: true
        }
    }
}
)",
                                       QSize(384, 1400), QColor(30, 30, 32));
        return root;
    }

    // Grabs the drawn part of the scene and writes it to the render folder.
    QImage render(QQuickItem* root, const QString& name) {
        QTest::qWait(400); // the meters' fill springs settle
        const QImage whole = scene->grab();
        const qreal ratio = whole.devicePixelRatio();
        const QImage image = whole.copy(0, 0, static_cast<int>(root->width() * ratio),
                                        static_cast<int>(std::min(root->height(), 1400.0) * ratio));
        scene->save(image, name);
        return image;
    }

    static QQuickItem* descendant(QQuickItem* from, const QString& objectName) {
        return QuickScene::findBelow(from, objectName);
    }
    QQuickItem* item(const QString& objectName) { return descendant(scene->find("limits"), objectName); }
    static QString text(QQuickItem* item) {
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // Whether the item and all its parents up to the view are visible.
    static bool shown(QQuickItem* item) { return item && item->isVisible() && item->width() > 0; }

    static UsageWindow window(std::string id, std::string title, double used,
                              std::optional<Clock::Date> resetsAt, std::optional<double> duration) {
        return UsageWindow(std::move(id), std::move(title), used, resetsAt, duration);
    }
    Clock::Date now() const { return clock->now(); }

    UsageSnapshot claudeSnapshot() const {
        return {P::claude,
                "Max",
                {window("session", "Session · 5 h", 52.5, now() + hours{1}, 18000),
                 window("weekly", tr("Semaine", "Week"), 81, now() + hours{72}, 7 * 86400.0),
                 window("weekly-opus", "Opus", 12, now() + hours{72}, 7 * 86400.0)},
                now() - seconds{125}};
    }
    UsageSnapshot cursorSnapshot() const {
        return {P::cursor,
                "Pro",
                {window("plan", "Plan", 100, now() + hours{26}, 30 * 86400.0),
                 window("on-demand", tr("À la demande", "On demand"), 70, now() - minutes{3}, std::nullopt)},
                now() - hours{3}};
    }

    std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<UserDefaults> defaults;
    std::unique_ptr<UsageStore> store;
    std::unique_ptr<QuickScene> scene;
    std::unique_ptr<icu::TimeZone> previousZone;
};

// Claude fresh, Codex in flight for the first time, Cursor fetched then failed,
// Grok failed without ever succeeding.
TEST_F(LimitsViewTest, FourProvidersInFourStates) {
    enable(P::cursor, true);
    enable(P::grok, true);
    fetcher->answer(P::claude, claudeSnapshot());
    fetcher->answer(P::cursor, cursorSnapshot());
    fetcher->answer(P::grok, UsageError::notSignedIn("Connecte-toi à grok pour voir tes limites."));
    fetcher->answer(P::codex, UsageError::unreadable());
    fetcher->hold(P::codex);
    refreshAndSettle({P::codex});
    // Cursor's next fetch fails; its snapshot stays.
    fetcher->answer(P::cursor, UsageError::http(503));
    refreshAndSettle({P::codex});

    QQuickItem* root = show();
    ASSERT_NE(root, nullptr) << scene->errors.join("\n").toStdString();
    render(root, "limits-four-states");
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();

    // Claude: fetched 2 min ago, three rows, no error line, no placeholder.
    EXPECT_EQ(text(item("status0")), "2 min ago");
    EXPECT_EQ(text(descendant(item("windowRow.0.session"), "percent")), "48");
    EXPECT_EQ(text(descendant(item("windowRow.0.session"), "paceText")), "Ahead of pace");
    EXPECT_EQ(text(descendant(item("windowRow.0.session"), "resetLine")), "Resets in 1h 00m");
    EXPECT_EQ(text(descendant(item("windowRow.0.weekly"), "paceText")), "Running fast");
    EXPECT_TRUE(shown(descendant(item("windowRow.0.weekly"), "capsule")));
    EXPECT_FALSE(shown(descendant(item("windowRow.0.session"), "capsule")));
    EXPECT_FALSE(item("errorLine0")->isVisible());
    EXPECT_FALSE(item("placeholder0")->isVisible());

    // Codex: in flight for the first time.
    EXPECT_EQ(text(item("status1")), "Refreshing…");
    EXPECT_TRUE(item("placeholder1")->isVisible());
    EXPECT_FALSE(item("errorLine1")->isVisible());

    // Cursor: rows kept, the warning line.
    EXPECT_EQ(text(item("status2")), "3h ago");
    EXPECT_EQ(text(item("errorText2")), "Couldn't update. Unexpected server response (HTTP 503).");
    EXPECT_TRUE(item("errorLine2")->isVisible());
    EXPECT_EQ(text(descendant(item("windowRow.2.plan"), "paceText")), "Used up");
    EXPECT_TRUE(shown(descendant(item("windowRow.2.plan"), "capsule")));
    // No duration: no badge and no marker, but the reset line.
    EXPECT_FALSE(descendant(item("windowRow.2.on-demand"), "paceBadge")->isVisible());
    EXPECT_FALSE(descendant(descendant(item("windowRow.2.on-demand"), "gauge"), "marker")->isVisible());
    EXPECT_EQ(text(descendant(item("windowRow.2.on-demand"), "resetLine")), "Resets any moment");
    EXPECT_FALSE(item("placeholder2")->isVisible());

    // Grok: the error alone, no status.
    EXPECT_EQ(text(item("status3")), "");
    EXPECT_EQ(text(item("errorText3")), "Connecte-toi à grok pour voir tes limites.");
    EXPECT_FALSE(item("placeholder3")->isVisible());
}

TEST_F(LimitsViewTest, RefreshingWithRowsAndNeverFetched) {
    // Claude fetched, then in flight again; Codex switched on after the last
    // refresh, so never fetched: shimmer lines and no status.
    enable(P::codex, false);
    fetcher->answer(P::claude, claudeSnapshot());
    refreshAndSettle();
    fetcher->hold(P::claude);
    refreshAndSettle({P::claude});
    enable(P::codex, true);

    QQuickItem* root = show();
    ASSERT_NE(root, nullptr) << scene->errors.join("\n").toStdString();
    render(root, "limits-refreshing-and-never-fetched");
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();

    EXPECT_EQ(text(item("status0")), "Refreshing…");
    EXPECT_TRUE(shown(item("windowRow.0.session")));
    EXPECT_EQ(text(item("status1")), "");
    const double statusX = item("status0")->mapToScene({0, 0}).x();
    EXPECT_TRUE(item("placeholder1")->isVisible());
    EXPECT_FALSE(item("errorLine1")->isVisible());

    // That first fetch fails: the status empties and the error stands alone.
    fetcher->answer(P::codex, UsageError::network(UsageError::NetworkFailure::timedOut));
    fetcher->releaseAll();
    refreshAndSettle();
    // The shown header follows the store: the held fetch ended, so the status
    // says how fresh the data is, still at the block's right edge.
    EXPECT_EQ(text(item("status0")), "2 min ago");
    // The shorter text's width reaches the row at the layout's next polish,
    // which a busy machine may not have run yet.
    QTest::qWaitFor([&] { return item("status0")->mapToScene({0, 0}).x() > statusX; }, 2000);
    EXPECT_GT(item("status0")->mapToScene({0, 0}).x(), statusX);
    EXPECT_EQ(text(item("status1")), "");
    EXPECT_EQ(text(item("errorText1")), "Network unavailable: the server did not answer in time.");
    EXPECT_FALSE(item("placeholder1")->isVisible());
}

TEST_F(LimitsViewTest, RowsStayInPlaceAcrossUpdates) {
    fetcher->answer(P::claude, claudeSnapshot());
    fetcher->answer(P::codex, UsageError::unreadable());
    refreshAndSettle();
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    QQuickItem* row = item("windowRow.0.session");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text(descendant(row, "percent")), "48");

    // A new snapshot with the same windows updates the rows it has (so the
    // meters animate) rather than building new ones.
    UsageSnapshot next = claudeSnapshot();
    next.windows[0] = window("session", "Session · 5 h", 90, now() + hours{1}, 18000);
    fetcher->answer(P::claude, next);
    refreshAndSettle();
    EXPECT_EQ(item("windowRow.0.session"), row);
    EXPECT_EQ(text(descendant(row, "percent")), "10");
    EXPECT_EQ(text(descendant(row, "paceText")), "Running fast");

    // The header and the rows read the clock again at their timelines' ticks.
    clock->advance(120.0);
    for (QQuickItem* ticking : {item("providerBlock0"), row})
        ticking->setProperty("tick", ticking->property("tick").toInt() + 1);
    EXPECT_EQ(text(item("status0")), "4 min ago");
    EXPECT_EQ(text(descendant(row, "resetLine")), "Resets in 58 min");

    // Switching a provider off removes its block at the next reading.
    enable(P::codex, false);
    scene->find("limits")->setVisible(false);
    scene->find("limits")->setVisible(true);
    EXPECT_EQ(item("providerBlock1"), nullptr);
    EXPECT_NE(item("providerBlock0"), nullptr);
}

// In the real panel: the limits tab left for another and taken again, or the
// panel closed and opened again, reads the clock at once, not at its next tick.
TEST_F(LimitsViewTest, TimesAreReadAgainWhenTheTabOrThePanelComesBack) {
    fetcher->answer(P::claude, claudeSnapshot()); // fetched 125 s ago, the session resets in 1 h
    fetcher->answer(P::codex, UsageError::unreadable());
    refreshAndSettle();

    test::TempDir folder;
    SessionStore::Environment environment;
    environment.clock = clock;
    environment.defaults = defaults;
    environment.journalPath = folder / "journal.jsonl";
    environment.processHasEnded = [](int32_t) { return false; };
    SessionStore sessions(environment);
    scene = std::make_unique<QuickScene>();
    QQuickItem* root = scene->load("import QtQuick\nimport Quillmet.Views\nMenuContentView {}\n", {384, 900});
    ASSERT_NE(root, nullptr) << scene->errors.join("\n").toStdString();
    root->setProperty("store", QVariant::fromValue<QObject*>(&sessions));
    root->setProperty("usage", QVariant::fromValue<QObject*>(store.get()));
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_NE(shell, nullptr);
    QQuickItem* page = scene->find("limitsPage");

    auto status = [&] { return text(QuickScene::findBelow(page, "status0")).toStdString(); };
    auto reset = [&] {
        return text(QuickScene::findBelow(QuickScene::findBelow(page, "windowRow.0.session"), "resetLine"))
            .toStdString();
    };
    shell->setTab(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "2 min ago"; }, 4000)) << status();
    EXPECT_EQ(reset(), "Resets in 1h 00m");

    shell->setTab(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isVisible(); }, 4000));
    // A fetch lands while the tab is away, then a minute passes.
    fetcher->answer(P::claude, [&] {
        UsageSnapshot fresh = claudeSnapshot();
        fresh.fetchedAt = now();
        return fresh;
    }());
    refreshAndSettle();
    clock->advance(71.0);
    shell->setTab(2);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(status(), "1 min ago");
    EXPECT_EQ(reset(), "Resets in 58 min");

    // The panel closed for three minutes and opened again.
    QQuickWindow* window = root->window();
    window->hide();
    clock->advance(180.0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(status(), "4 min ago");
    EXPECT_EQ(reset(), "Resets in 55 min");
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
}

TEST_F(LimitsViewTest, HintWhenEveryProviderIsOff) {
    for (P provider : allUsageProviders)
        enable(provider, false);
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    render(root, "limits-no-provider");
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
    EXPECT_TRUE(item("limitsHint")->isVisible());
    EXPECT_EQ(text(item("limitsHint")), "Turn on Claude or Codex in Settings to track your usage.");
    EXPECT_EQ(item("providerBlock0"), nullptr);
}

TEST_F(LimitsViewTest, FrenchRendering) {
    L10n::setEnglishForTesting(false);
    enable(P::grok, true);
    fetcher->answer(P::claude, claudeSnapshot());
    fetcher->answer(P::codex, UsageError::http(429));
    fetcher->answer(P::grok, UsageError::network(UsageError::NetworkFailure::timedOut));
    refreshAndSettle();
    fetcher->answer(P::claude, UsageError::http(500));
    refreshAndSettle();

    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    render(root, "limits-french");
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
    EXPECT_EQ(text(item("status0")), "il y a 2 min");
    EXPECT_EQ(text(item("errorText0")), "Mise à jour impossible. Réponse inattendue du serveur (HTTP 500).");
    EXPECT_EQ(text(item("errorText1")), "Trop de requêtes, nouvel essai plus tard.");
    EXPECT_EQ(text(item("errorText3")), "Réseau indisponible : le serveur n'a pas répondu à temps.");
    EXPECT_EQ(text(descendant(item("windowRow.0.session"), "resetLine")), "Réinitialisation dans 1 h 00");
    EXPECT_EQ(text(descendant(item("windowRow.0.weekly"), "paceText")), "Rythme élevé");

    // The long error wraps and the block keeps its full height.
    QQuickItem* wrapped = item("errorText0");
    EXPECT_GT(wrapped->height(), 1.5 * item("errorText1")->height());
    QQuickItem* line = item("errorLine0");
    EXPECT_GE(item("providerBlock0")->height(), line->y() + line->height());
}

TEST_F(LimitsViewTest, ModelWithoutAStoreShowsNothing) {
    LimitsModel model;
    EXPECT_TRUE(model.providers().isEmpty());
    EXPECT_TRUE(model.block(0).isEmpty());
    {
        auto other = std::make_unique<UsageStore>(store->environment());
        model.setUsage(other.get());
        EXPECT_EQ(model.providers(), (QList<int>{0, 1}));
    }
    // The store went first.
    EXPECT_EQ(model.usage(), nullptr);
    EXPECT_TRUE(model.providers().isEmpty());
    EXPECT_TRUE(model.row(0, QStringLiteral("session")).isEmpty());
}

} // namespace
} // namespace quillmet::test
