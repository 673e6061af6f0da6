#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QQmlProperty>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "L10n.h"
#include "MenuContentView.h"
#include "MenuContentViewModel.h"
#include "MenuContentViewPendingList.h"
#include "PanelTab.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "platform/ManualClock.h"
#include "platform/UserDefaults.h"

namespace quillmet {
namespace {

using test::QuickScene;

// ---------------------------------------------------------------- Tabs

TEST(PanelTabs, RawValuesAndLabels) {
    for (PanelTab tab : allPanelTabs)
        EXPECT_EQ(panelTabFromRawValue(panelTabRawValue(tab)), tab);
    EXPECT_EQ(panelTabFromRawValue("settings"), std::nullopt);
    EXPECT_EQ(panelTabFromRawValue("Journal"), std::nullopt);
    EXPECT_EQ(panelTabAt(3), std::nullopt);
    EXPECT_EQ(panelTabAt(-1), std::nullopt);

    EXPECT_EQ(panelTabLabel(PanelTab::agents, 0), "Agents");
    EXPECT_EQ(panelTabLabel(PanelTab::agents, -1), "Agents");
    EXPECT_EQ(panelTabLabel(PanelTab::agents, 2), "Agents · 2");
    EXPECT_EQ(panelTabLabel(PanelTab::journal, 2), "Activity");
    EXPECT_EQ(panelTabLabel(PanelTab::limits, 0), "Usage");
    EXPECT_EQ(panelTabListName(), "Panel tabs");
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(panelTabListName(), "Onglets du panneau");
    L10n::setEnglishForTesting(true);
}

// Covers both ways in: the overload that takes optional text, and the one that reads the
// "panelTab" key from the defaults. Whatever is not an exact tab name ends at agents, so a damaged
// setting still opens the panel on a real tab.
TEST(PanelTabs, ReadingTheStoredText) {
    const struct {
        // No value stands for a key that was never stored.
        std::optional<std::string> raw;
        PanelTab tab;
    } cases[] = {
        {std::nullopt, PanelTab::agents}, {"agents", PanelTab::agents},   {"journal", PanelTab::journal},
        {"limits", PanelTab::limits},     {"settings", PanelTab::agents}, {"Limits", PanelTab::agents},
        {"", PanelTab::agents},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuContentView::tab(c.raw), c.tab) << c.raw.value_or("(none)");

    // A value that is not text counts as unset.
    auto defaults = UserDefaults::inMemory();
    // The key holds a bool first and text afterwards. The second write replaces the first, which
    // shows that the earlier odd value has no lasting effect.
    defaults->setValue("panelTab", true);
    EXPECT_EQ(MenuContentView::tab(*defaults), PanelTab::agents);
    defaults->setValue("panelTab", "limits");
    EXPECT_EQ(MenuContentView::tab(*defaults), PanelTab::limits);
}

// The arguments are the tab being left and the tab being entered. Their order in the bar decides
// the side: journal to limits is 1 to 2 and enters from the trailing edge, limits to agents is 2
// to 0 and enters from the leading edge.
TEST(PanelTabs, SlideEdge) {
    using Edge = MenuContentView::Edge;
    EXPECT_EQ(MenuContentView::slideEdge(PanelTab::journal, PanelTab::limits), Edge::trailing);
    EXPECT_EQ(MenuContentView::slideEdge(PanelTab::limits, PanelTab::agents), Edge::leading);
    EXPECT_EQ(MenuContentView::slideEdge(PanelTab::limits, PanelTab::journal), Edge::leading);
    // Equal positions count as trailing, so leading needs a target strictly before the current
    // tab. The view model test relies on the same result when a tab is picked twice.
    EXPECT_EQ(MenuContentView::slideEdge(PanelTab::agents, PanelTab::agents), Edge::trailing);
}

// Groups three small rules: when the panel starts on its settings, when the setup notice may show,
// and how a server error is worded.
TEST(PanelShell, SettingsAtStartAndNotices) {
    // "--settings" has no effect by itself; it needs "--snapshot" with a value. The two may come
    // in either order.
    EXPECT_FALSE(MenuContentView::initialShowSettings({"quillmet", "--settings"}));
    EXPECT_TRUE(MenuContentView::initialShowSettings({"quillmet", "--snapshot", "/tmp/out", "--settings"}));
    EXPECT_TRUE(MenuContentView::initialShowSettings({"quillmet", "--settings", "--snapshot", "/tmp/out"}));
    // "--snapshot" without a value is no snapshot mode.
    EXPECT_FALSE(MenuContentView::initialShowSettings({"quillmet", "--settings", "--snapshot"}));

    // Either flag alone is enough to hide the notice. It shows only when both are false.
    EXPECT_TRUE(MenuContentView::showsSetupNotice(false, false));
    EXPECT_FALSE(MenuContentView::showsSetupNotice(false, true));
    EXPECT_FALSE(MenuContentView::showsSetupNotice(true, false));

    // The error text is appended unchanged; only the sentence in front of it is translated. That
    // is why the second case passes an error that is already French.
    EXPECT_EQ(MenuContentView::serverNotice("Port 47823 unavailable: busy"),
              "Local server stopped. Port 47823 unavailable: busy");
    // The language is a setting shared by the whole process. It must go back to English at the
    // end, or later tests that compare English wording would fail. The check in between is an
    // EXPECT, so the reset runs even when it fails.
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(MenuContentView::serverNotice("Port 47823 indisponible : occupé"),
              "Serveur local arrêté. Port 47823 indisponible : occupé");
    L10n::setEnglishForTesting(true);
}

// Where a scrolled view stands once the control the keyboard reached shows in
// it: a view 100 tall over 400 of content, 8 clear of its edges.
TEST(PanelShell, TheKeyboardsStopIsScrolledIntoView) {
    const struct {
        const char* what;
        double top, bottom, offset, content, wanted;
    } cases[] = {
        {"already in view: nothing moves", 120, 140, 100, 400, 100},
        {"in view to the edge: nothing moves", 100, 200, 100, 400, 100},
        {"below: its bottom comes up, with the margin", 230, 250, 100, 400, 158},
        {"above: its top comes down, with the margin", 40, 60, 100, 400, 32},
        {"taller than the view: its top first", 150, 300, 0, 400, 142},
        {"near the top: never above the start", 4, 20, 100, 400, 0},
        {"near the end: never past it", 380, 398, 0, 400, 300},
        {"content shorter than the view", 10, 30, 0, 80, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MenuContentView::revealOffset(c.top, c.bottom, c.offset, 100, c.content, 8),
                         c.wanted)
            << c.what;
}

// ---------------------------------------------------------------- Pending list

TEST(PanelPendingList, CardsComeAndGoOneByOne) {
    // The list has no limit set here, so rows and queue are the same and each update can be
    // followed through the model's signals.
    MenuContentViewPendingList list;
    // Both row signals carry the parent, the first row and the last row, so at(1) in the checks
    // below is the first row touched.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);

    list.update({"a", "b"});
    list.update({"a", "b", "c"}); // a third arrives under the others
    // Two cards from the first update and one from the second make three signals, so each card is
    // inserted by itself rather than as a range.
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(inserted.last().at(1).toInt(), 2);

    list.update({"a", "c"}); // the middle one answered
    // An ASSERT, because last() on an empty spy would read past its end.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.last().at(1).toInt(), 1);

    // From a, c to c, d: row 0 goes and d is added at the end, one more signal of each kind. The
    // row of c survives, so a view can keep its delegate.
    list.update({"c", "d"}); // the first leaves while another arrives
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(inserted.count(), 4);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(list.ids(), QStringList({"c", "d"}));

    list.update({"d", "c"}); // never from the queue, but still shown right
    // A changed order cannot be reached by removing old cards and adding new ones while the kept
    // ones stay in place, so the model resets as a whole.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(list.ids(), QStringList({"d", "c"}));
    // The role has to give the same id as ids(), since a delegate reads its request through the
    // role.
    EXPECT_EQ(list.data(list.index(0), MenuContentViewPendingList::RequestIdRole).toString(), "d");
}

// Cards that would lie below the screen are not rows; each one that leaves
// brings the next of the queue up, and the queue itself stays whole.
TEST(PanelPendingList, OnlyTheCardsAScreenCanShowAreRows) {
    // The limit is the number of cards that fit plus a fixed reserve. Both heights give 8 cards,
    // so a small difference in screen height does not change the count.
    EXPECT_EQ(MenuContentViewPendingList::limitFor(768), 8 + MenuContentViewPendingList::spareCards);
    EXPECT_EQ(MenuContentViewPendingList::limitFor(800), 8 + MenuContentViewPendingList::spareCards);
    // Zero, negative and NaN heights mean that the screen is not known. The limit is then so large
    // that it hides nothing; a limit of zero would hide every card.
    for (double unknown : {0.0, -5.0, std::nan("")})
        EXPECT_GT(MenuContentViewPendingList::limitFor(unknown), 1'000'000) << unknown;

    // QAbstractItemModelTester listens to the model and checks that its signals agree with its
    // rows. In Fatal mode a mismatch ends the test process at once, so every step below is also a
    // check of the signals.
    MenuContentViewPendingList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Set before the cards arrive, so d and e go into the queue without ever becoming rows.
    list.setLimit(3);
    for (const char* id : {"a", "b", "c", "d", "e"})
        list.append(id);
    EXPECT_EQ(list.ids(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(list.queue(), QStringList({"a", "b", "c", "d", "e"}));

    // Created after the five appends, so it counts only the card that moves up.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    // The queue becomes a, c, d, e. With three rows allowed, d is inserted at row 2, the last one.
    list.removeAt(1); // a shown card answered: d comes up at the bottom
    EXPECT_EQ(list.ids(), QStringList({"a", "c", "d"}));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.last().at(1).toInt(), 2);
    // The index counts in the queue, not in the rows: 3 is beyond the last row, 2, yet it names e.
    // Removing it leaves the rows as they are.
    list.removeAt(3); // e, not shown, timed out
    EXPECT_EQ(list.ids(), QStringList({"a", "c", "d"}));
    EXPECT_EQ(list.queue(), QStringList({"a", "c", "d"}));
    // The queue is now c, d, shorter than the limit of 3, so no card is left to move up.
    list.removeAt(0);
    EXPECT_EQ(list.ids(), QStringList({"c", "d"}));

    // The first three of the new queue are c, d, f. The first two are already rows, and g waits.
    list.update({"c", "d", "f", "g"}); // a replaced queue: compared on its head
    EXPECT_EQ(list.ids(), QStringList({"c", "d", "f"}));
    list.setLimit(10); // a taller screen shows the rest
    EXPECT_EQ(list.ids(), QStringList({"c", "d", "f", "g"}));
    // Lowering the limit takes rows from the end, so the oldest card stays.
    list.setLimit(1);
    EXPECT_EQ(list.ids(), QStringList({"c"}));
}

// While held, nothing new becomes a row, whichever way it comes; let go, the
// rows catch up with the queue in its order.
TEST(PanelPendingList, HeldRowsWaitUntilLetGo) {
    MenuContentViewPendingList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.update({"a", "c"});
    list.setHeld(true);
    list.append("d");
    list.update({"a", "b", "c", "d"}); // a replaced queue: its newcomers wait too
    EXPECT_EQ(list.ids(), QStringList({"a", "c"}));
    EXPECT_EQ(list.queue(), QStringList({"a", "b", "c", "d"}));

    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    list.removeAt(1); // b, waiting, timed out: the rows keep both their cards
    EXPECT_EQ(list.ids(), QStringList({"a", "c"}));
    list.removeAt(0); // a shown card answered: it goes, and none comes up under it
    EXPECT_EQ(list.ids(), QStringList({"c"}));
    EXPECT_EQ(inserted.count(), 0);

    list.setHeld(false);
    EXPECT_EQ(list.ids(), QStringList({"c", "d"}));
    EXPECT_EQ(inserted.count(), 1);
    list.append("e"); // no longer held: in at once
    EXPECT_EQ(list.ids(), QStringList({"c", "d", "e"}));
}

// ---------------------------------------------------------------- View model

class PanelModel : public ::testing::Test {
protected:
    // Builds a real store whose outside inputs are all under the test's control: time, settings,
    // the journal's place and the check for ended processes.
    PanelModel() {
        SessionStore::Environment environment;
        environment.clock = clock;
        environment.defaults = defaults;
        environment.journalPath = folder / "journal.jsonl";
        // Reports each process as still running, so no session is dropped because its process is
        // missing on the test machine.
        environment.processHasEnded = [](int32_t) { return false; };
        store = std::make_unique<SessionStore>(environment);
    }

    // A request with a fresh id that expires 60 seconds after the manual clock's time. That clock
    // moves only when told to, and no test here advances it, so real waiting in the scene tests
    // does not bring the deadline nearer.
    PendingRequest request(const std::string& session) const {
        return {UUID::random(), session, "Bash", "ls", clock->now(), clock->now() + std::chrono::seconds(60)};
    }

    // The session that belongs to a request: tests pass the same id to both helpers, so that a
    // held request has its waiting session.
    AgentSession waiting(const std::string& id) const {
        AgentSession session(id, clock->now());
        session.state = AgentState::waitingPermission;
        return session;
    }

    // Members are destroyed in reverse order. The store comes last so that it goes first, while
    // the folder, clock and defaults it was given still exist.
    test::TempDir folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<SessionStore> store;
};

// Starts from stray stored text and follows three things through each pick: the stored value, the
// change signal and the edge for the slide.
TEST_F(PanelModel, PickingATabStoresItAndSetsTheSlide) {
    defaults->setValue("panelTab", "settings");
    MenuContentViewModel shell;
    shell.setStore(store.get());
    EXPECT_EQ(shell.tab(), 0);
    // Reading leaves the stray text alone.
    EXPECT_EQ(defaults->stringValue("panelTab"), QString("settings"));

    // Created after the store is set, so only the picks below are counted.
    QSignalSpy tabs(&shell, &MenuContentViewModel::tabChanged);
    shell.setTab(1); // the stray text counts as the agents position
    EXPECT_EQ(shell.slideEdge(), MenuContentViewModel::Trailing);
    EXPECT_EQ(defaults->stringValue("panelTab"), QString("journal"));
    EXPECT_EQ(tabs.count(), 1);

    shell.setTab(0);
    EXPECT_EQ(shell.slideEdge(), MenuContentViewModel::Leading);
    // The edge is worked out even when the tab stays: 0 to 0 counts as trailing, so it flips from
    // the Leading of the previous pick. The signal count stays at 2.
    shell.setTab(0); // the same tab again: nothing moves
    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(shell.slideEdge(), MenuContentViewModel::Trailing);

    // There is no position 7, so the stored text remains that of the last real pick.
    shell.setTab(7);
    EXPECT_EQ(defaults->stringValue("panelTab"), QString("agents"));
}

TEST_F(PanelModel, FollowsTheStore) {
    // The store drives everything here except the settings flag. No event loop runs in between, so
    // the shell has to be up to date as soon as a setter returns.
    MenuContentViewModel shell;
    shell.setStore(store.get());
    EXPECT_TRUE(shell.showSetupNotice());
    EXPECT_FALSE(shell.hasServerError());
    EXPECT_EQ(shell.tabLabels(), QStringList({"Agents", "Activity", "Usage"}));

    // The two reasons to hide the setup notice are tried one after the other. Settings are closed
    // again first, so that the last check rests on the hooks alone.
    shell.setShowSettings(true);
    EXPECT_FALSE(shell.showSetupNotice());
    shell.setShowSettings(false);
    store->setHooksInstalled(true);
    EXPECT_FALSE(shell.showSetupNotice());

    store->setServerError(std::string("Port 47823 unavailable: in use"));
    EXPECT_TRUE(shell.hasServerError());
    EXPECT_EQ(shell.serverNotice(), "Local server stopped. Port 47823 unavailable: in use");

    const PendingRequest first = request("s1");
    const PendingRequest second = request("s2");
    store->injectDemo({waiting("s1"), waiting("s2")}, {first, second}, DailyStats{});
    EXPECT_EQ(shell.pendingCount(), 2);
    EXPECT_EQ(shell.tabLabels().first(), "Agents · 2");
    // The list holds request ids as text, not session ids, in the order in which the requests were
    // handed over.
    EXPECT_EQ(static_cast<MenuContentViewPendingList*>(shell.pending())->ids(),
              QStringList({QString::fromStdString(first.id.uuidString()),
                           QString::fromStdString(second.id.uuidString())}));

    // The feedback alone is enough for a decision to be shown, even with an empty journal.
    store->injectDemoJournal({}, SessionStore::DecisionFeedback{UUID::random(), true, "api", "ls"});
    EXPECT_TRUE(shell.hasDecision());
    EXPECT_FALSE(shell.decisionId().isEmpty());
}

// ---------------------------------------------------------------- The panel itself

class PanelScene : public PanelModel {
protected:
    // Loads the panel and then hands it the store, wrapped as a QObject pointer for the QML
    // property. The short wait lets bindings and layout run. It returns null when the QML does not
    // load, so each caller asserts on it and prints the scene's errors.
    QQuickItem* load() {
        QQuickItem* root =
            view.load("import QtQuick\nimport Quillmet.Views\nMenuContentView {}\n", {384, 900});
        if (root == nullptr) return nullptr;
        root->setProperty("store", QVariant::fromValue<QObject*>(store.get()));
        QTest::qWait(50);
        return root;
    }
    // Visible means more than the flag: an item folded down to half a pixel or less counts as
    // hidden, and so does a name that is not found.
    bool shown(const char* name) {
        QQuickItem* item = view.find(name);
        return item != nullptr && item->isVisible() && item->height() > 0.5;
    }
    // A fixed pause for the layout to come to rest before it is measured. Where a result can be
    // awaited, eventually() is the better choice, as it returns as soon as the condition holds.
    void settle() { QTest::qWait(700); }
    // Animations run on the scene's clock: a loaded machine may need longer.
    static bool eventually(const std::function<bool()>& condition) {
        // Up to 80 polls, 50 ms apart, make about 4 seconds. The check after the loop covers a
        // condition that became true during the last wait.
        for (int waited = 0; waited < 4000; waited += 50) {
            if (condition()) return true;
            QTest::qWait(50);
        }
        return condition();
    }

    // A member of the derived class, so it is destroyed before the store in the base class and the
    // QML items never outlive the store they are bound to.
    QuickScene view;
};

TEST_F(PanelScene, SettingsHideThePickerAndTheSetupNotice) {
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    settle();
    EXPECT_TRUE(shown("picker"));
    EXPECT_TRUE(shown("agentsPage"));
    EXPECT_FALSE(shown("journalPage"));
    // Remembered rather than assumed, so that the end of the test can ask for the same state
    // again.
    const bool setupNotice = shown("setupNotice");

    // The shell is created by the panel itself and comes out of its property as a QObject. The
    // cast gives null for any other type, hence the ASSERT.
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_TRUE(shell);
    shell->setShowSettings(true);
    EXPECT_TRUE(eventually([&] { return !shown("pickerSlot") && !shown("setupNotice"); }));
    QQuickItem* agents = view.find("agentsPage");
    // Either sign will do, since the page may be fading or already be hidden when the poll looks.
    EXPECT_TRUE(eventually([&] { return !agents->isVisible() || agents->opacity() < 0.5; }));

    shell->setShowSettings(false);
    EXPECT_TRUE(eventually([&] { return shown("pickerSlot") && shown("agentsPage"); }));
    EXPECT_TRUE(eventually([&] { return shown("setupNotice") == setupNotice; }));
}

// As in a still of the open settings: the panel is built with them open, and
// the header's button shows so, without a binding loop.
TEST_F(PanelScene, APanelBuiltWithTheSettingsOpenShowsThemOpen) {
    QQuickItem* root = view.load(
        "import QtQuick\nimport Quillmet.Views\nMenuContentView { shell.showSettings: true }\n", {384, 900});
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    root->setProperty("store", QVariant::fromValue<QObject*>(store.get()));
    QQuickItem* button = view.find("headerSettings");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("help").toString(), "Close settings");
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

// Bounds the panel first above its natural height and then below it. In the second case header and
// footer must keep their places while the content between them scrolls.
TEST_F(PanelScene, ATallPanelScrollsBetweenItsHeaderAndFooter) {
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_TRUE(shell);
    // Installed hooks remove the setup notice, and the error adds the server notice. Together with
    // the open settings this gives a panel tall enough to overflow.
    store->setHooksInstalled(true);
    store->setServerError(std::string("boom"));
    shell->setShowSettings(true);
    settle();
    const double natural = root->height();
    // The bound of 588 used further down means something only if the panel wants more than that.
    ASSERT_GT(natural, 600);
    // Bounded by more than it needs: exactly as before.
    root->setProperty("maximumHeight", natural + 50);
    settle();
    EXPECT_DOUBLE_EQ(root->height(), natural);
    EXPECT_FALSE(view.find("contentScroller")->property("interactive").toBool());

    // A 600 px screen: the panel fits, the footer's whole line inside it, and the settings scroll.
    root->setProperty("maximumHeight", 588);
    EXPECT_TRUE(eventually([&] { return std::abs(root->height() - 588) < 0.5; }));
    QQuickItem* footer = view.find("footer");
    const double footerBottom = footer->mapToScene({0, footer->height()}).y();
    // The limit is 588 - 12 - 8 + 0.5 = 568.5: two distances kept free below the footer, and half
    // a pixel for rounding.
    EXPECT_LE(footerBottom, 588 - 12 - 8 + 0.5);
    // Without a lower bound, a footer that had slid up over the content would pass as well.
    EXPECT_GT(footer->mapToScene({0, 0}).y(), 400);
    QQuickItem* header = view.find("headerTile");
    EXPECT_GE(header->mapToScene({0, 0}).y(), 12);
    QQuickItem* scroller = view.find("contentScroller");
    EXPECT_TRUE(scroller->property("interactive").toBool());
    EXPECT_TRUE(view.find("contentScrollIndicator")->isVisible());

    // Scrolled to the end, the last of the settings shows above the footer.
    const double end = scroller->property("contentHeight").toDouble() - scroller->height();
    // Content height less visible height is the furthest the scroller can go. At zero there would
    // be nothing to scroll and the checks below would prove nothing.
    ASSERT_GT(end, 0);
    scroller->setProperty("contentY", end);
    QQuickItem* settingsItem = view.find("settings");
    QQuickItem* area = view.find("contentArea");
    const double settingsBottom = settingsItem->mapToScene({0, settingsItem->height()}).y();
    const double areaBottom = area->mapToScene({0, area->height()}).y();
    EXPECT_LE(settingsBottom, areaBottom + 0.5);
    // With the check above, this puts the end of the settings within 16 px above the area's
    // bottom: neither cut off nor scrolled too far.
    EXPECT_GT(settingsBottom, areaBottom - 16);
    EXPECT_LE(areaBottom, footer->mapToScene({0, 0}).y());

    // Held cards that alone would overflow scroll in their own column.
    store->injectDemo({waiting("s1"), waiting("s2"), waiting("s3")},
                      {request("s1"), request("s2"), request("s3")}, DailyStats{});
    // Three cards arrive while the settings are still open. Their own indicator shows that the
    // cards scroll apart from the content, and the total height stays at the bound.
    EXPECT_TRUE(eventually([&] { return view.find("cardsScrollIndicator")->isVisible(); }));
    EXPECT_TRUE(eventually([&] { return std::abs(root->height() - 588) < 0.5; }));
    EXPECT_LE(footer->mapToScene({0, footer->height()}).y(), 588 - 12 - 8 + 0.5);

    // Closing the settings goes back to the top of the tab.
    shell->setShowSettings(false);
    // Read without waiting, so the jump to the top has to happen within the call that closes the
    // settings.
    EXPECT_EQ(scroller->property("contentY").toDouble(), 0);
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

// Reads the panel as a screen reader would, by role and name, and then moves between the tabs with
// real key events.
TEST_F(PanelScene, AssistiveNamesAndTheKeyboardOnTheTabs) {
    // Switched on before the panel loads, so that its items are built with accessibility active.
    QAccessible::setActive(true);
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_TRUE(shell);
    settle();
    auto role = [](QQuickItem* item) { return QAccessible::queryAccessibleInterface(item)->role(); };
    auto name = [](QQuickItem* item) {
        return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name).toStdString();
    };

    QQuickItem* picker = view.find("picker");
    EXPECT_EQ(role(picker), QAccessible::PageTabList);
    const char* labels[] = {"Agents", "Activity", "Usage"};
    for (int i = 0; i < 3; ++i) {
        QQuickItem* tab = QuickScene::findBelow(picker, QStringLiteral("tab%1").arg(i));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(role(tab), QAccessible::PageTab);
        EXPECT_EQ(name(tab), labels[i]);
    }
    // Icon-only buttons are named by their help text.
    std::vector<std::string> buttons;
    // A std::function because the lambda calls itself for the children.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        // The order of the conditions matters: role() dereferences the accessible interface, which
        // plain items may not have. Only visible items with a systemImage property get that far.
        if (item->isVisible() && item->property("systemImage").isValid() && role(item) == QAccessible::Button)
            buttons.push_back(name(item));
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    for (const char* expected : {"Refresh usage", "Settings", "Open ~/.quillmet", "Quit Quillmet (Ctrl+Q)"})
        EXPECT_NE(std::find(buttons.begin(), buttons.end(), expected), buttons.end()) << expected;

    // The arrows move between tabs while the bar has the focus, and stop at the ends.
    picker->forceActiveFocus();
    // Key events sent to the window go to the item with the focus, so without it the arrows would
    // reach something else.
    ASSERT_TRUE(picker->hasActiveFocus());
    QWindow* window = picker->window();
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(shell->tab(), 1);
    QTest::keyClick(window, Qt::Key_Right);
    // The tab is already 2 here. A second press must not wrap round to 0.
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(shell->tab(), 2);
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_EQ(shell->tab(), 1);
    EXPECT_TRUE(view.find("tabFocusRing")->isVisible());
}

// What a screen reader finds, walking the accessibility tree as it would: one
// line per object shown, indented by depth, "role 'name' [description]".
std::vector<std::string> spoken(QAccessibleInterface* node, int depth = 0) {
    std::vector<std::string> lines;
    if (node == nullptr || node->state().invisible) return lines;
    const QAccessible::Role role = node->role();
    const char* roleName = role == QAccessible::StaticText    ? "text"
                           : role == QAccessible::Button      ? "button"
                           : role == QAccessible::ComboBox    ? "combo"
                           : role == QAccessible::CheckBox    ? "check"
                           : role == QAccessible::Grouping    ? "group"
                           : role == QAccessible::PageTabList ? "tabs"
                           : role == QAccessible::PageTab     ? "tab"
                                                              : nullptr;
    int below = depth;
    if (roleName != nullptr) {
        std::string line =
            std::string(2 * depth, ' ') + roleName + " '" + node->text(QAccessible::Name).toStdString() + "'";
        const QString description = node->text(QAccessible::Description);
        if (!description.isEmpty()) line += " [" + description.toStdString() + "]";
        lines.push_back(line);
        below = depth + 1;
    }
    for (int i = 0; i < node->childCount(); ++i)
        for (const std::string& line : spoken(node->child(i), below))
            lines.push_back(line);
    return lines;
}

// Every text a sighted person reads on the header, the notices, a card, the
// rows and the empty state is there for a screen reader too, in the order it
// shows, and the controls carry their roles, names and values.
TEST_F(PanelScene, AScreenReaderFindsWhatTheScreenShows) {
    QAccessible::setActive(true);
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    settle();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(root->window());
    ASSERT_NE(window, nullptr);
    const std::vector<std::string> empty = spoken(window);
    const std::vector<std::string> firstRun = {
        "text 'Quillmet'",
        "text 'Claude Code not connected'",
        "button 'Refresh usage'",
        "button 'Settings'",
        "tabs 'Panel tabs'",
        "  tab 'Agents'",
        "  tab 'Activity'",
        "  tab 'Usage'",
        "text 'Connect Claude Code'",
        "text 'Adds the hooks, with a backup. Nothing is approved without your click.'",
        "button 'Install'",
        "text 'No active sessions'",
        "text 'Connect Claude Code to get started.'",
        "text 'Today' [requests 0 · allowed 0 · blocked 0 · terminal 0]",
        "text 'Quillmet dev'",
        "button 'Open ~/.quillmet'",
        "button 'Quit Quillmet (Ctrl+Q)'",
    };
    EXPECT_EQ(empty, firstRun) << testing::PrintToString(empty);

    // A held request, the server stopped, the hooks installed.
    store->setHooksInstalled(true);
    store->setServerError(std::string("Port 47823 unavailable: in use"));
    AgentSession session = waiting("api");
    session.cwd = "/work/api";
    session.agent = "Claude Code";
    PendingRequest held = request("api");
    held.summary = "cargo build --release";
    store->injectDemo({session}, {held}, DailyStats{});
    settle();
    const std::vector<std::string> lines = spoken(window);
    auto has = [&](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    for (const char* wanted :
         {"text 'Local server stopped. Port 47823 unavailable: in use'", "group 'api'",
          "  text 'Claude Code · Bash · asking for permission'", "  text 'Back to the terminal in 60s'",
          "  button 'Show Terminal'", "  text 'cargo build --release'",
          "  button 'Leave to the terminal' [Don't answer here: the agent will ask in the terminal]",
          "  button 'Block'", "  button 'Allow'",
          "button 'api' [Waiting for your permission · Claude Code · Terminal · /work/api · just now]",
          "text 'Today' [requests 0 · allowed 0 · blocked 0 · terminal 0]"})
        EXPECT_TRUE(has(wanted)) << wanted << "\n" << testing::PrintToString(lines);
    // The card's own texts are read once, inside it (its title as the group's
    // name), and the row's lines only as its description.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "text 'api'"), 0) << testing::PrintToString(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  text 'api'"), 0) << testing::PrintToString(lines);
    EXPECT_FALSE(has("text 'Connect Claude Code'"));

    // The settings: pickers are combo boxes with their value, buttons carry their row.
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_TRUE(shell);
    shell->setShowSettings(true);
    settle();
    const std::vector<std::string> settings = spoken(window);
    for (const char* wanted :
         {"text 'Permissions'", "combo 'Time before the terminal asks' [1 min]",
          "button 'Remove' [Claude Code connected]", "button 'Install' [Codex not connected]",
          "check 'Island at the top of the screen'", "combo 'App language' [System]"})
        EXPECT_NE(std::find(settings.begin(), settings.end(), wanted), settings.end())
            << wanted << "\n"
            << testing::PrintToString(settings);
    EXPECT_EQ(std::find(settings.begin(), settings.end(), "text 'Island at the top of the screen'"),
              settings.end());
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

TEST_F(PanelScene, TheFirstRunTabIsCentredInItsTile) {
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    settle();
    QQuickItem* tile = view.find("contentTile");
    // Measured in scene coordinates, because the tile and the texts inside it need not share a
    // parent.
    const double centre = tile->mapToScene({tile->width() / 2, 0}).x();
    for (const char* name : {"agentsEmptyTitle", "agentsEmptyMessage", "agentsEmptyGlyph"}) {
        QQuickItem* item = view.find(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isVisible()) << name;
        EXPECT_NEAR(item->mapToScene({item->width() / 2, 0}).x(), centre, 1.0) << name;
    }
    EXPECT_EQ(view.find("agentsEmptyTitle")->property("text").toString(), "No active sessions");
}

TEST_F(PanelScene, TabsSlideInFromTheirSide) {
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    settle();
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_TRUE(shell);

    shell->setTab(2); // limits, further right: enters from the trailing edge
    // Short enough to catch the slide halfway. After a longer wait both pages would be at rest and
    // the side could not be seen.
    QTest::qWait(40);
    QQuickItem* limits = view.find("limitsPage");
    QQuickItem* agents = view.find("agentsPage");
    EXPECT_GT(limits->x(), 0);
    EXPECT_LT(agents->x(), 0);
    // At rest the new page is at exactly 0 and the old one is hidden, not just moved aside.
    EXPECT_TRUE(eventually([&] { return limits->x() == 0 && !agents->isVisible(); }));
    EXPECT_EQ(defaults->stringValue("panelTab"), QString("limits"));

    shell->setTab(0); // back left: from the leading edge
    QTest::qWait(40);
    // The mirror image of the first slide: the page that enters starts left of zero, and the one
    // that leaves moves right.
    EXPECT_LT(agents->x(), 0);
    EXPECT_GT(limits->x(), 0);
    EXPECT_TRUE(eventually([&] { return agents->isVisible() && agents->x() == 0 && !limits->isVisible(); }));
}

TEST_F(PanelScene, AServerStoppedBeforeThePanelIsBuiltIsWorded) {
    // As at launch: the server's state is known before the panel exists.
    store->setServerError(std::string("Port 47823 unavailable: address already in use"));
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    settle();
    // Searched below the server notice, so that the text found belongs to this notice and not to
    // another.
    QQuickItem* noticeText = QuickScene::findBelow(view.find("serverNotice"), "noticeText");
    ASSERT_NE(noticeText, nullptr);
    EXPECT_EQ(noticeText->property("text").toString(),
              "Local server stopped. Port 47823 unavailable: address already in use");
    // The text property can be right while the item has no room, so the height is checked too.
    EXPECT_GT(noticeText->height(), 10);
}

// A settings file that could not be read is told in the same red notice as a
// stopped server, under it.
TEST_F(PanelScene, AnUnreadableSettingsFileIsToldInTheNotice) {
    const auto file = folder / "Quillmet.json";
    test::writeFile(file, "{\"waitSeconds\": 1e400}");
    defaults = UserDefaults::atPath(file);
    SessionStore::Environment environment = store->environment();
    environment.defaults = defaults;
    store = std::make_unique<SessionStore>(environment);
    const std::string settings = defaults->notice().value_or("");
    ASSERT_NE(settings.find(" couldn't be read (Invalid JSON): it was kept as Quillmet.json.unreadable-"),
              std::string::npos);

    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    settle();
    ASSERT_TRUE(shown("serverNotice"));
    QQuickItem* noticeText = QuickScene::findBelow(view.find("serverNotice"), "noticeText");
    ASSERT_NE(noticeText, nullptr);
    EXPECT_EQ(noticeText->property("text").toString().toStdString(), settings);

    store->setServerError(std::string("Port 47823 unavailable: in use"));
    EXPECT_TRUE(eventually([&] {
        return noticeText->property("text").toString().toStdString() ==
               "Local server stopped. Port 47823 unavailable: in use\n" + settings;
    }));
}

TEST_F(PanelScene, ElementsFollowTheStore) {
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    settle();
    EXPECT_FALSE(shown("serverNotice"));
    const double before = root->height();

    store->setServerError(std::string("boom"));
    store->injectDemo({waiting("s1")}, {request("s1")}, DailyStats{});
    EXPECT_EQ(view.find("pendingCards")->property("count").toInt(), 1);
    EXPECT_TRUE(eventually([&] { return shown("serverNotice") && shown("pendingCard"); }));
    EXPECT_TRUE(eventually([&] { return root->height() > before + 100; }));

    // The header's status line follows the store: the dot and the words.
    QQuickItem* subtitle = view.find("headerSubtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->property("text").toString(), "Claude Code not connected");
    store->setHooksInstalled(true);
    EXPECT_EQ(subtitle->property("text").toString(), "1 session · server stopped");
    store->setHooksInstalled(false);

    // The notice says what stopped, under the header tile, and follows a new error.
    QQuickItem* noticeText = QuickScene::findBelow(view.find("serverNotice"), "noticeText");
    ASSERT_NE(noticeText, nullptr);
    EXPECT_EQ(noticeText->property("text").toString(), "Local server stopped. boom");
    QQuickItem* header = view.find("headerTile");
    const double headerBottom = header->mapToScene({0, header->height()}).y();
    EXPECT_GT(noticeText->mapToScene({0, 0}).y(), headerBottom);
    EXPECT_LT(noticeText->mapToScene({0, 0}).y(), view.find("pendingCard")->mapToScene({0, 0}).y());
    EXPECT_GT(noticeText->height(), 10);
    store->setServerError(std::string("Port 47823 unavailable: address already in use"));
    EXPECT_EQ(noticeText->property("text").toString(),
              "Local server stopped. Port 47823 unavailable: address already in use");

    store->setServerError(std::nullopt);
    store->injectDemo({}, {}, DailyStats{});
    EXPECT_TRUE(eventually([&] { return !shown("serverNotice"); }));
    EXPECT_TRUE(eventually([&] { return view.find("pendingCards")->property("count").toInt() == 0; }));
    EXPECT_TRUE(eventually([&] { return std::abs(root->height() - before) < 0.5; }));
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

// The items below `item` named `name`, or whose name starts with it when it ends with "_".
std::vector<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name) {
    std::vector<QQuickItem*> found;
    // Depth first, each match before the items inside it. The starting item itself is not tested,
    // and a match is searched further.
    for (QQuickItem* child : item->childItems()) {
        const QString own = child->objectName();
        // "sessionRow_" collects every name that begins with it, while "pendingCard" has to match
        // in full, so the "pendingCards" view is not counted as a card.
        if (name.endsWith('_') ? own.startsWith(name) : own == name) found.push_back(child);
        for (QQuickItem* below : itemsNamed(child, name))
            found.push_back(below);
    }
    return found;
}

// A request arriving while the pointer is over the content tile waits until
// the pointer leaves: what lies under it is not pushed down under the next click.
TEST_F(PanelScene, ACardWaitsWhileThePointerIsOverTheContent) {
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_TRUE(shell);
    store->setHooksInstalled(true);
    store->injectDemo({waiting("s1")}, {}, DailyStats{});
    settle();
    QQuickItem* content = view.find("contentTile");
    const double top = content->mapToScene({0, 0}).y();
    QTest::mouseMove(root->window(), content->mapToScene({100, 40}).toPoint());
    ASSERT_TRUE(eventually([&] { return shell->holdArrivals(); }));

    store->injectDemo({waiting("s1"), waiting("s2")}, {request("s2")}, DailyStats{});
    settle();
    EXPECT_EQ(shell->tabLabels().first(), "Agents · 2"); // the count says it has come
    EXPECT_EQ(view.find("pendingCards")->property("count").toInt(), 0);
    EXPECT_DOUBLE_EQ(content->mapToScene({0, 0}).y(), top);

    // The pointer goes up to the header: the card comes in above the tile.
    QTest::mouseMove(root->window(), view.find("headerTile")->mapToScene({100, 20}).toPoint());
    EXPECT_TRUE(eventually([&] { return !shell->holdArrivals(); }));
    EXPECT_EQ(view.find("pendingCards")->property("count").toInt(), 1);
    EXPECT_TRUE(eventually([&] { return content->mapToScene({0, 0}).y() > top + 100; }));
}

// On a 1280 × 720 screen, three held cards fill the cards' room. A decision's
// toast takes its room from the content tile, never from the cards, which
// would cut off the buttons of the lowest card shown.
TEST_F(PanelScene, TheToastNeverCutsACardsButtons) {
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    store->setHooksInstalled(true);
    root->setProperty("maximumHeight", 708);
    store->injectDemo({waiting("s1"), waiting("s2"), waiting("s3")},
                      {request("s1"), request("s2"), request("s3")}, DailyStats{});
    settle();
    QQuickItem* cards = view.find("pendingCards");
    const double cardsHeight = cards->height();
    const auto top = [](QQuickItem* item) { return item->mapToScene({0, 0}).y(); };
    const auto bottom = [](QQuickItem* item) { return item->mapToScene({0, item->height()}).y(); };
    std::vector<QQuickItem*> allows = itemsNamed(cards, "cardAllow");
    std::sort(allows.begin(), allows.end(), [&](QQuickItem* a, QQuickItem* b) { return top(a) < top(b); });
    ASSERT_EQ(allows.size(), 3u);
    ASSERT_LE(bottom(allows[1]), bottom(cards)); // the second card shows whole

    store->injectDemoJournal({}, SessionStore::DecisionFeedback{UUID::random(), false, "s9", "ls"});
    EXPECT_TRUE(eventually([&] { return shown("decisionToast"); }));
    settle();
    QQuickItem* toast = view.find("decisionToast");
    EXPECT_DOUBLE_EQ(cards->height(), cardsHeight);
    EXPECT_LE(bottom(allows[1]), bottom(cards));
    EXPECT_GE(top(toast) + 0.5, bottom(cards));
    EXPECT_LE(root->height(), 708.5);
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

// Many held requests: only the cards and rows a screen can show are built,
// the oldest first, and answering one brings the next one in.
TEST_F(PanelScene, BuildsOnlyWhatAScreenCanShow) {
    QQuickItem* root = load();
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    settle();
    std::vector<AgentSession> sessions;
    SessionStore::PendingList pending;
    for (int index = 0; index < 150; ++index) {
        const std::string id = "project-" + std::to_string(index);
        sessions.push_back(waiting(id));
        sessions.back().cwd = "/work/" + id;
        pending.push_back(request(id));
    }
    store->injectDemo(sessions, pending, DailyStats{});
    settle();
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_TRUE(shell);
    const double screen = root->window()->screen()->size().height();
    // Uses the height of the screen the test runs on and the same function as the list, so the
    // expected count suits any machine.
    const int limit = MenuContentViewPendingList::limitFor(screen);
    // The count covers the whole queue, while the view below holds only as many rows as the limit
    // allows.
    EXPECT_EQ(shell->pendingCount(), 150);
    EXPECT_EQ(view.find("pendingCards")->property("count").toInt(), limit);
    const auto cards = itemsNamed(root, "pendingCard");
    // An upper bound, since a view may build fewer delegates than it has rows.
    EXPECT_LE(static_cast<int>(cards.size()), limit);
    EXPECT_GE(cards.size(), 1u);
    QQuickItem* title = QuickScene::findBelow(view.find("pendingCard"), "cardTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), "project-0");
    // The agents tab below the cards builds no more rows than fit on a screen.
    const auto rows = itemsNamed(root, "sessionRow_");
    EXPECT_LT(rows.size(), 150u);

    store->resolve(pending.front().id, SessionStore::Choice::allow, JournalEntry::Source::panel, false);
    EXPECT_EQ(view.find("pendingCards")->property("count").toInt(), limit);
    // Before the answer the rows are requests 0 to limit - 1. Without request 0 they are 1 to
    // limit, so the last row is pending[limit]. The local vector still holds all 150, so its
    // indexes do not shift.
    EXPECT_EQ(static_cast<MenuContentViewPendingList*>(shell->pending())->ids().back(),
              QString::fromStdString(pending[static_cast<size_t>(limit)].id.uuidString()));
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

} // namespace
} // namespace quillmet
