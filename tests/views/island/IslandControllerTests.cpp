#include <gtest/gtest.h>

#include "IslandAlertCard.h"
#include "IslandController.h"
#include "IslandGeometry.h"
#include "IslandModel.h"
#include "Motion.h"
#include "QuickScene.h"
#include "TempDir.h"
#include "WindowShape.h"
#include "platform/ManualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QQuickGraphicsConfiguration>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace quillmet {
namespace {

using namespace std::chrono_literals;
using Kind = IslandView::Mode::Kind;

// A held reply that records what the store answered.
struct Reply {
    std::shared_ptr<std::vector<std::string>> answers = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<HookReply> reply = std::make_shared<HookReply>(
        [answers = answers](std::string answer) { answers->push_back(std::move(answer)); });
    bool answered() const { return !answers->empty(); }
};

// Both stores on one manual clock, memory-only defaults, an injected screen
// and a recorded terminal focus; the controller's window is real.
class Island : public ::testing::Test {
protected:
    test::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<UsageStore> usage;
    std::unique_ptr<IslandController> island;
    std::optional<IslandScreen> screen = IslandScreen{QRectF(0, 0, 1600, 1200), QRectF(0, 28, 1600, 1172), 0};
    std::vector<std::string> focused;
    std::deque<Reply> replies; // stable references

    void SetUp() override {
        SessionStore::Environment sessionEnvironment;
        sessionEnvironment.clock = clock;
        sessionEnvironment.defaults = defaults;
        sessionEnvironment.journalPath = dir / "journal.jsonl";
        sessionEnvironment.processHasEnded = [](int32_t) { return false; };
        store = std::make_unique<SessionStore>(sessionEnvironment);

        UsageStore::Environment usageEnvironment;
        usageEnvironment.clock = clock;
        usageEnvironment.defaults = defaults;
        usageEnvironment.fetch = [](UsageProvider) -> UsageSnapshot { throw Error("offline"); };
        usageEnvironment.cursorInstalled = [] { return false; };
        usage = std::make_unique<UsageStore>(usageEnvironment);
    }

    void TearDown() override {
        island.reset();
        usage.reset();
        store.reset();
    }

    void makeIsland() {
        IslandController::Environment environment;
        environment.clock = clock;
        environment.defaults = defaults;
        environment.screen = [this] { return screen; };
        environment.focusTerminal = [this](const AgentSession& session) { focused.push_back(session.id); };
        island = std::make_unique<IslandController>(*store, *usage, environment);
        settle();
    }

    // Runs the updates queued for a later turn.
    static void settle() { QCoreApplication::processEvents(); }

    IslandModel& model() { return island->model(); }
    bool shown() { return island->panel().isVisible(); }

    void send(const std::string& name, nlohmann::json payload, const std::string& agent = "claude") {
        Reply reply;
        store->handle(HookEvent(name, std::move(payload), std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, agent),
                      reply.reply);
        replies.push_back(reply);
    }
    // A held request of a session working in /work/<id>.
    Reply& ask(const std::string& sessionID, const std::string& tool = "Bash",
               const std::string& command = "npm run build") {
        send("PermissionRequest", {{"session_id", sessionID},
                                   {"cwd", "/work/" + sessionID},
                                   {"tool_name", tool},
                                   {"tool_input", {{"command", command}}}});
        return replies.back();
    }
    void working(const std::string& sessionID, const std::string& agent = "claude") {
        send("UserPromptSubmit", {{"session_id", sessionID}, {"cwd", "/work/" + sessionID}, {"prompt", "go"}},
             agent);
    }

    UsageAlert alert(UsageAlert::Kind kind, double from, double to,
                     UsageProvider provider = UsageProvider::claude) {
        UsageAlert made;
        made.id = UUID::random();
        made.kind = kind;
        made.provider = provider;
        made.windowTitle = kind == UsageAlert::Kind::critical ? "Week" : "Session · 5 h";
        made.fromRemaining = from;
        made.toRemaining = to;
        made.resetsAt = clock->now() + 8040s;
        return made;
    }

    QString firstRequestID() const {
        return QString::fromStdString(store->pending().front().id.uuidString());
    }
    QString firstAlertID() const { return QString::fromStdString(usage->alerts().front().id.uuidString()); }
};

TEST_F(Island, ShowsWhileSomethingWaitsAndHidesHalfASecondAfter) {
    makeIsland();
    EXPECT_FALSE(shown());
    // Nothing to show while off screen: nothing is scheduled.
    EXPECT_FALSE(island->hidePending());

    Reply& reply = ask("shop");
    EXPECT_FALSE(shown()); // on a later turn, not inside the store's change
    settle();
    EXPECT_TRUE(shown());
    EXPECT_FALSE(island->panel().flags().testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(island->panel().flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(island->panel().flags().testFlag(Qt::WindowStaysOnTopHint));

    store->resolve(store->pending().front().id, SessionStore::Choice::terminal, JournalEntry::Source::panel,
                   true);
    EXPECT_TRUE(reply.answered());
    settle();
    EXPECT_TRUE(island->hidePending());
    clock->advance(0.49);
    EXPECT_TRUE(shown());
    clock->advance(0.02);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(island->hidePending());
}

TEST_F(Island, ALaterShowCancelsThePendingHide) {
    makeIsland();
    ask("a");
    settle();
    store->resolve(store->pending().front().id, SessionStore::Choice::terminal, JournalEntry::Source::panel,
                   true);
    settle();
    clock->advance(0.3);
    // A second update with nothing to show restarts the hide.
    usage->setAlerts({});
    settle();
    clock->advance(0.1);
    ask("b");
    settle();
    EXPECT_FALSE(island->hidePending());
    clock->advance(2.0);
    EXPECT_TRUE(shown());
}

TEST_F(Island, GivesItsDrawingResourcesBackAfterAQuietSpellOffScreen) {
    makeIsland();
    // Drawn flat: no depth or stencil buffer for either kind of content.
    EXPECT_FALSE(island->panel().graphicsConfiguration().isDepthBufferEnabledFor2D());
    EXPECT_EQ(island->panel().format().depthBufferSize(), 0);
    EXPECT_EQ(island->panel().format().stencilBufferSize(), 0);
    const auto askAndAnswer = [this](const std::string& sessionID) {
        ask(sessionID);
        settle();
        store->resolve(store->pending().front().id, SessionStore::Choice::terminal,
                       JournalEntry::Source::panel, true);
        settle();
        clock->advance(IslandController::hideDelay + 0.01);
    };
    askAndAnswer("a");
    ASSERT_FALSE(shown());
    EXPECT_TRUE(island->releasePending());
    clock->advance(IslandController::releaseDelay - 1);
    EXPECT_TRUE(island->panel().isPersistentGraphics());

    // Back on screen within the spell: kept, and the spell starts again at the next hide.
    askAndAnswer("b");
    EXPECT_TRUE(island->releasePending());
    clock->advance(IslandController::releaseDelay - 1);
    EXPECT_TRUE(island->panel().isPersistentGraphics());
    clock->advance(1.01);
    EXPECT_FALSE(island->panel().isPersistentGraphics());
    EXPECT_FALSE(island->releasePending());

    // The next showing keeps them again while on screen.
    ask("c");
    settle();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(island->panel().isPersistentGraphics());
    EXPECT_FALSE(island->releasePending());
}

TEST_F(Island, HonoursShowIsland) {
    defaults->setValue("showIsland", false);
    makeIsland();
    ask("a");
    settle();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(island->hidePending());

    // A value that is not a Bool counts as on.
    defaults->setValue("showIsland", "no");
    ask("b");
    settle();
    EXPECT_TRUE(shown());

    // Turned off while up: gone 0.5 s after the next change, not at once.
    defaults->setValue("showIsland", false);
    clock->advance(1.0);
    EXPECT_TRUE(shown());
    ask("c");
    settle();
    EXPECT_TRUE(island->hidePending());
    clock->advance(0.51);
    EXPECT_FALSE(shown());
}

TEST_F(Island, PlacesItselfAndRePlacesOnScreenChanges) {
    makeIsland();
    EXPECT_EQ(island->panel().geometry(), QRect(560, 34, 480, 260));
    EXPECT_FALSE(island->geometry().hasNotch());
    EXPECT_EQ(island->windowLevel(), 25);

    // The notch path, with a housing injected.
    screen = IslandScreen{QRectF(0, 0, 1512, 982), QRectF(0, 32, 1512, 950), 32};
    int published = 0;
    QObject::connect(&island->geometry(), &IslandGeometry::changed, [&] { ++published; });
    island->screenParametersChanged();
    EXPECT_EQ(island->panel().geometry(), QRect(516, 0, 480, 260));
    EXPECT_TRUE(island->geometry().hasNotch());
    EXPECT_EQ(island->geometry().notchHeight(), 32);
    EXPECT_EQ(island->windowLevel(), 26);
    EXPECT_GT(published, 0);

    // No screen at all: the island stays where it was.
    screen.reset();
    island->screenParametersChanged();
    EXPECT_EQ(island->panel().geometry(), QRect(516, 0, 480, 260));
}

TEST_F(Island, CriticalAlertsWithBrakeChoicesStayLonger) {
    makeIsland();
    working("w");
    // With a working Claude Code session, a critical Claude alert offers choices: 45 s.
    usage->enqueue({alert(UsageAlert::Kind::critical, 24, 18)});
    clock->advance(44.0);
    EXPECT_EQ(usage->alerts().size(), 1u);
    clock->advance(1.1);
    EXPECT_TRUE(usage->alerts().empty());

    // No sessions are matched to Cursor: 7 s.
    usage->enqueue({alert(UsageAlert::Kind::critical, 24, 18, UsageProvider::cursor)});
    clock->advance(7.1);
    EXPECT_TRUE(usage->alerts().empty());
    // A low alert: 4.5 s.
    usage->enqueue({alert(UsageAlert::Kind::low, 53, 47)});
    clock->advance(4.6);
    EXPECT_TRUE(usage->alerts().empty());
}

TEST_F(Island, ButtonsIgnorePressesJustAfterTheirRequestChanges) {
    makeIsland();
    Reply& first = ask("shop");
    Reply& second = ask("shop", "Edit");
    settle();
    ASSERT_EQ(model().currentMode().kind, Kind::request);
    EXPECT_EQ(model().queued(), 1);
    EXPECT_EQ(model().queuedBadge(), "+1");

    // Pressed as the card appeared: the click was meant for what was there before.
    model().answer(firstRequestID(), IslandModel::Allow);
    EXPECT_FALSE(first.answered());
    clock->advance(0.4);
    model().answer(firstRequestID(), IslandModel::Allow);
    EXPECT_TRUE(first.answered());
    EXPECT_TRUE(store->lastDecision() && store->lastDecision()->allowed);

    // The card now shows the second request in place: guarded again.
    const QString secondID = firstRequestID();
    EXPECT_EQ(model().requestID(), secondID);
    EXPECT_EQ(model().requestTool(), "Edit");
    model().answer(secondID, IslandModel::Block);
    EXPECT_FALSE(second.answered());
    clock->advance(0.5);
    // A press for a request that is not on the card does nothing.
    model().answer(QString::fromStdString(UUID::random().uuidString()), IslandModel::Block);
    EXPECT_FALSE(second.answered());
    model().answer(secondID, IslandModel::Block);
    EXPECT_TRUE(second.answered());
    EXPECT_FALSE(store->lastDecision()->allowed);
    const auto decisions = store->journal();
    ASSERT_FALSE(decisions.empty());
    EXPECT_EQ(decisions.back().source, JournalEntry::Source::island);
    EXPECT_EQ(store->stats().allowedFromBar, 1);
    EXPECT_EQ(store->stats().deniedFromBar, 1);
}

// A card on its way out takes no more presses: its buttons let go as it
// starts to leave, not once it has faded.
TEST_F(Island, ALeavingCardTakesNoMorePresses) {
    makeIsland();
    ask("shop");
    settle();
    QTest::qWait(50);
    QQuickItem* block = nullptr;
    for (QQuickItem* item : island->view()->findChildren<QQuickItem*>())
        if (item->objectName() == "blockButton") block = item;
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->isEnabled());
    clock->advance(1.0);
    model().answer(firstRequestID(), IslandModel::Allow);
    settle();
    EXPECT_EQ(model().mode(), IslandModel::Confirmation);
    EXPECT_TRUE(block->isVisible()); // still fading out
    EXPECT_FALSE(block->isEnabled());
}

TEST_F(Island, TerminalFocusesTheSessionThenLeavesTheRequestToIt) {
    makeIsland();
    Reply& reply = ask("shop");
    settle();
    clock->advance(0.5);
    model().answer(firstRequestID(), IslandModel::Terminal);
    EXPECT_EQ(focused, (std::vector<std::string>{"shop"}));
    ASSERT_TRUE(reply.answered());
    EXPECT_FALSE(store->lastDecision());
    EXPECT_EQ(store->stats().passedToTerminal, 1);

    // A request whose session is gone is only left to the terminal.
    Reply& orphan = ask("gone");
    store->remove("gone"); // answers it too; ask again without a session table entry
    ASSERT_TRUE(orphan.answered());
    EXPECT_EQ(focused.size(), 1u);
}

TEST_F(Island, TheModePrefersRequestsThenConfirmationsThenAlerts) {
    makeIsland();
    usage->enqueue({alert(UsageAlert::Kind::low, 53, 47)});
    EXPECT_EQ(model().currentMode().kind, Kind::usageAlert);
    ask("shop");
    EXPECT_EQ(model().currentMode().kind, Kind::request);
    EXPECT_EQ(model().requestTitle(), "shop");
    EXPECT_EQ(model().requestSubtitle(), "Claude Code · Bash · asking for permission");
    clock->advance(0.5);
    // The alert's own timer runs meanwhile.
    EXPECT_EQ(usage->alerts().size(), 1u);
    model().answer(firstRequestID(), IslandModel::Allow);
    EXPECT_EQ(model().currentMode().kind, Kind::confirmation);
    EXPECT_EQ(model().decisionTitle(), "Allowed");
    EXPECT_EQ(model().decisionProject(), "shop");
    clock->advance(1.61);
    // The confirmation gone, the alert (dismissed at 4.5 s) has gone too.
    EXPECT_EQ(model().currentMode().kind, Kind::usageAlert);
    clock->advance(3.0);
    EXPECT_EQ(model().currentMode().kind, Kind::hidden);
    // The cards keep what they showed last, for their removal.
    EXPECT_EQ(model().requestTitle(), "shop");
}

TEST_F(Island, AlertCardsBrakeDismissAndReleaseTheirHold) {
    makeIsland();
    working("w");
    usage->enqueue({alert(UsageAlert::Kind::critical, 24, 18), alert(UsageAlert::Kind::low, 53, 47)});
    IslandAlertCard* card = model().alertCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->hasChoices());
    EXPECT_EQ(card->workingCount(), 1);
    EXPECT_EQ(card->question(), "Claude Code is still working. What now?");
    EXPECT_EQ(card->tooltip(), "");
    delete card;

    // Hovering holds the alert; when its card goes away under the pointer (a tap
    // dismissed it), the hold goes with it, so the next alert times out.
    const QString criticalID = firstAlertID();
    model().hoverAlert(criticalID, true);
    EXPECT_TRUE(usage->holdAlert());
    model().dismissAlert(criticalID);
    EXPECT_FALSE(usage->holdAlert());
    ASSERT_EQ(usage->alerts().size(), 1u);
    clock->advance(4.6);
    EXPECT_TRUE(usage->alerts().empty());

    // A brake: applied to the working session, confirmed, and the alert dismissed.
    usage->enqueue({alert(UsageAlert::Kind::critical, 24, 18)});
    const QString id = firstAlertID();
    model().chooseBrake(id, IslandModel::Pause);
    EXPECT_TRUE(usage->alerts().empty());
    ASSERT_TRUE(store->lastChoice());
    EXPECT_EQ(store->lastChoice()->sessions, 1);
    EXPECT_EQ(store->brakes().count("w"), 1u);
    EXPECT_EQ(model().currentMode().kind, Kind::choice);
    EXPECT_EQ(model().choiceTitle(), "Pausing at the next tool");
    EXPECT_EQ(model().choiceCount(), "1 agent");
    // A second press on the card that has gone changes nothing.
    model().chooseBrake(id, IslandModel::FinishStep);
    EXPECT_EQ(store->lastChoice()->choice, UsageChoice::pause);
}

TEST_F(Island, TheShownAlertCardFollowsTheWorkingSessions) {
    makeIsland();
    working("w");
    usage->enqueue({alert(UsageAlert::Kind::critical, 24, 18)});
    settle();
    auto find = [&](const char* name) { return island->view()->findChild<QQuickItem*>(name); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("alertQuestion") != nullptr; }, 4000));
    QQuickItem* question = find("alertQuestion");
    QQuickItem* choices = find("choiceRow");
    EXPECT_EQ(question->property("text").toString(), "Claude Code is still working. What now?");
    EXPECT_TRUE(QTest::qWaitFor([&] { return choices->isVisible(); }, 4000));

    // A second session starts working while the card is up: the same card asks about both.
    working("v");
    settle();
    EXPECT_EQ(find("alertQuestion"), question);
    EXPECT_EQ(question->property("text").toString(), "2 Claude Code sessions are still working. What now?");

    // Both stop: nothing is left to brake, so the choices go.
    send("Stop", {{"session_id", "w"}, {"cwd", "/work/w"}});
    send("Stop", {{"session_id", "v"}, {"cwd", "/work/v"}});
    settle();
    EXPECT_FALSE(choices->isVisible());
}

TEST_F(Island, TakesThePointerOnlyOverItsShape) {
    makeIsland();
    EXPECT_TRUE(island->inputRegion().isEmpty());
    ask("shop");
    settle();
    QTest::qWait(50);
    const QRegion region = island->inputRegion();
    ASSERT_FALSE(region.isEmpty());
    const QRect bounds = region.boundingRect();
    EXPECT_EQ(bounds.left(), 20);
    EXPECT_EQ(bounds.width(), 440);
    EXPECT_EQ(bounds.top(), 0);
    EXPECT_TRUE(region.contains(QPoint(240, 60)));
    EXPECT_FALSE(region.contains(QPoint(5, 60)));
    EXPECT_FALSE(region.contains(QPoint(240, bounds.bottom() + 5)));
}

// Without a compositor the window is cut to the island: while it waits to be
// hidden with nothing left to show, not one of its pixels shows.
TEST_F(Island, NothingOfItShowsWhileItWaitsToHide) {
    if (WindowShape::current() != WindowShape::Look::shaped) GTEST_SKIP() << "a compositor runs";
    makeIsland();
    ask("shop");
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !island->inputRegion().isEmpty(); }, 4000));
    EXPECT_TRUE(island->panel().mask().contains(QPoint(240, 60)));
    store->resolve(store->pending().front().id, SessionStore::Choice::terminal, JournalEntry::Source::panel,
                   true);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return island->inputRegion().isEmpty(); }, 4000));
    EXPECT_TRUE(island->hidePending());
    EXPECT_TRUE(shown());
    const QRegion mask = island->panel().mask();
    EXPECT_FALSE(mask.isEmpty()); // no mask at all would show the whole window
    EXPECT_TRUE(mask.intersected(QRect(QPoint(0, 0), island->panel().size())).isEmpty())
        << mask.boundingRect().x();
}

// Renders each mode of the island as the window draws it, over a grey desktop,
// into the build tree's render folder.
class IslandRenders : public Island {
protected:
    test::QuickScene scene; // the render folder

    QImage capture(const QString& name, int waitMs = 1400) {
        settle();
        QTest::qWait(waitMs);
        // A shader built on first use can hold the first frames back on a
        // busy machine: wait until every materialising piece has come to rest.
        for (int waited = 0; !materialised() && waited < 15000; waited += 50)
            QTest::qWait(50);
        EXPECT_TRUE(materialised()) << name.toStdString();
        QImage drawn = island->panel().grabWindow();
        QImage desktop(drawn.size(), QImage::Format_ARGB32);
        desktop.fill(QColor(0x6d, 0x7a, 0x8a));
        QPainter painter(&desktop);
        painter.drawImage(0, 0, drawn);
        painter.end();
        scene.save(desktop, "island-" + name);
        return drawn;
    }

    bool materialised() const {
        for (auto* item : island->view()->findChildren<QQuickItem*>()) {
            if (!QByteArray(item->metaObject()->className()).startsWith("IslandMaterialize")) continue;
            const double progress = item->property("progress").toDouble();
            if (progress > 0.001 && progress < 0.995) return false;
        }
        return true;
    }

    static bool black(const QImage& image, int x, int y) {
        const QRgb pixel = image.pixel(x, y);
        return qAlpha(pixel) > 240 && qRed(pixel) < 30 && qGreen(pixel) < 30 && qBlue(pixel) < 30;
    }
};

TEST_F(IslandRenders, DrawsTheSameAfterGivingItsResourcesBack) {
    makeIsland();
    ask("shop", "Bash", "npm run build");
    const QImage first = capture("request-first");
    store->resolve(store->pending().front().id, SessionStore::Choice::terminal, JournalEntry::Source::panel,
                   true);
    settle();
    clock->advance(IslandController::hideDelay + 0.01);
    ASSERT_FALSE(shown());
    clock->advance(IslandController::releaseDelay + 0.01);
    ASSERT_FALSE(island->panel().isPersistentGraphics());

    ask("shop", "Bash", "npm run build");
    const QImage again = capture("request-again");
    ASSERT_EQ(again.size(), first.size());
    EXPECT_TRUE(black(again, 40, 4));
    // Pixel for pixel, but for the countdown ring, which has moved on by
    // however long each capture waited.
    QRect ring;
    for (auto* item : island->view()->findChildren<QQuickItem*>()) {
        if (QByteArray(item->metaObject()->className()).startsWith("CountdownRing"))
            ring = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    }
    ASSERT_FALSE(ring.isEmpty());
    const QImage a = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = again.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!ring.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(IslandRenders, EachMode) {
    makeIsland();
    working("api");
    ask("shop", "Bash", "npm run build && npm test -- --coverage --reporters=default");
    ask("shop", "Edit", "x");
    ask("api", "Write", "y");
    QImage image = capture("request");
    // The island is black at the top centre and the window is clear at its corners.
    EXPECT_TRUE(black(image, 40, 4));
    EXPECT_EQ(qAlpha(image.pixel(4, 250)), 0);
    auto* title = island->view()->findChild<QQuickItem*>("requestTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), "shop");

    clock->advance(0.5);
    model().answer(firstRequestID(), IslandModel::Allow);
    model().answer(firstRequestID(), IslandModel::Block); // guarded: the card just changed
    capture("request-next");
    store->resolve(store->pending().front().id, SessionStore::Choice::block, JournalEntry::Source::panel,
                   true);
    store->resolve(store->pending().front().id, SessionStore::Choice::allow, JournalEntry::Source::panel,
                   true);
    image = capture("confirmation-allowed");
    EXPECT_TRUE(black(image, 240, 4));
    EXPECT_EQ(qAlpha(image.pixel(20, 4)), 0); // a confirmation is narrower than a request
    clock->advance(1.7);

    working("shop");
    usage->enqueue({alert(UsageAlert::Kind::critical, 24, 18)});
    capture("alert-critical-choices", 2200);
    model().chooseBrake(firstAlertID(), IslandModel::Pause);
    capture("choice-pause");
    clock->advance(1.9);

    usage->enqueue({alert(UsageAlert::Kind::low, 53, 47)});
    capture("alert-low");
    clock->advance(4.6);
    usage->enqueue({alert(UsageAlert::Kind::critical, 24, 18, UsageProvider::cursor)});
    capture("alert-critical", 2200);
    clock->advance(7.1);
    usage->enqueue({alert(UsageAlert::Kind::regenerated, 6, 100, UsageProvider::codex)});
    capture("alert-regenerated", 1600);
    clock->advance(4.6);

    // Under a camera housing: square top corners and the cards pushed down.
    screen = IslandScreen{QRectF(0, 0, 1512, 982), QRectF(0, 32, 1512, 950), 32};
    island->screenParametersChanged();
    ask("shop");
    image = capture("request-notch");
    EXPECT_TRUE(black(image, 21, 1));
    capture("hidden-before", 10);
    store->resolve(store->pending().front().id, SessionStore::Choice::terminal, JournalEntry::Source::panel,
                   true);
    settle();
    clock->advance(0.6);
    EXPECT_FALSE(shown());
}

} // namespace
} // namespace quillmet
