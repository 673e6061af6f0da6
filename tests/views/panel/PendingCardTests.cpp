#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>

#include <QQuickWindow>
#include <QTest>

#include <cstdlib>

#include "L10n.h"
#include "PendingCard.h"
#include "PendingCardModel.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "platform/ManualClock.h"

namespace quillmet {
namespace {

using test::QuickScene;
using test::TempDir;
using Date = PendingCard::Date;

// A store on a manual clock whose requests come through the real hook road.
class PendingCards : public ::testing::Test {
protected:
    TempDir dir;
    // Shared with the store, so advancing it here moves the time the store sees. Tests also build
    // request deadlines from it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<SessionStore> store;
    // Keeps a reference to each reply until the fixture goes, whatever the store does with its
    // own.
    std::vector<std::shared_ptr<HookReply>> replies;

    void SetUp() override {
        SessionStore::Environment environment;
        environment.clock = clock;
        environment.defaults = UserDefaults::inMemory();
        environment.journalPath = dir / "journal.jsonl";
        environment.processHasEnded = [](int32_t) { return false; };
        store = std::make_unique<SessionStore>(std::move(environment));
    }
    // The language setting outlives a test, so it is put back here even when a failed assertion
    // leaves the test early.
    void TearDown() override { L10n::setEnglishForTesting(true); }

    // A held request of session `id`, working in /work/<id>, from Ghostty.
    QString ask(const std::string& id, const std::string& command = "npm test") {
        auto reply = std::make_shared<HookReply>([](std::string) {});
        replies.push_back(reply);
        // The last part of cwd becomes the card's title, so a session "web" in /work/web gives a
        // card titled "web".
        store->handle(HookEvent("PermissionRequest",
                                {{"session_id", id},
                                 {"cwd", "/work/" + id},
                                 {"tool_name", "Bash"},
                                 {"tool_input", {{"command", command}}}},
                                "/dev/ttys003", 4242, "ghostty"),
                      reply);
        // Reads the id from the end of the queue, so it relies on handle() having queued this
        // request, and queued it last.
        return QString::fromStdString(store->pending().back().id.uuidString());
    }

    // The caller owns the model, which is given a plain pointer to the store and so must not
    // outlive it. The guard starts when the card gets its request, so a test that wants an answer
    // accepted has to advance the clock after this call.
    std::unique_ptr<PendingCardModel> card(const QString& id) {
        auto model = std::make_unique<PendingCardModel>();
        model->setStore(store.get());
        model->setRequestId(id);
        return model;
    }

    // Refers into the store's journal, which must not be empty. Call it again after each answer
    // instead of keeping the reference.
    const JournalEntry& lastEntry() const { return store->journal().back(); }
};

TEST(PendingCardText, CountdownRoundsUpAndNeverGoesNegative) {
    const Date now(std::chrono::seconds(1'773'500'000));
    using std::chrono::milliseconds;
    struct Case {
        milliseconds left;
        const char* text;
    };
    // A part of a second counts as a whole one: 59200 ms gives 60 s and 59000 ms gives 59 s. Even
    // 1 ms gives 1 s, so 0 s shows only once the time is up, and a deadline 5 s in the past stays
    // at 0 s.
    for (const Case& c :
         {Case{milliseconds(300), "1 s"}, Case{milliseconds(0), "0 s"}, Case{milliseconds(-5000), "0 s"},
          Case{milliseconds(60000), "60 s"}, Case{milliseconds(59200), "60 s"},
          Case{milliseconds(59000), "59 s"}, Case{milliseconds(1), "1 s"}}) {
        EXPECT_EQ(PendingCard::countdown(now + c.left, now), c.text) << c.left.count();
    }
}

// A screen reader hears the countdown as the island's ring says it.
TEST(PendingCardText, CountdownIsSpokenAsTheRingSaysIt) {
    const Date now(std::chrono::seconds(1'773'500'000));
    EXPECT_EQ(PendingCard::countdownSpoken(now + std::chrono::milliseconds(300), now),
              "Back to the terminal in 1s");
    EXPECT_EQ(PendingCard::countdownSpoken(now - std::chrono::seconds(5), now), "Back to the terminal in 0s");
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(PendingCard::countdownSpoken(now + std::chrono::seconds(60), now),
              "Rendu au terminal dans 60 s");
    L10n::setEnglishForTesting(true);
}

TEST(PendingCardText, NamesTheSessionOrFallsBack) {
    // The id differs from the folder name on purpose of the check: the title must come from cwd,
    // and "abc" appears in none of the texts.
    AgentSession session("abc", {});
    session.cwd = "/work/quillmet";
    session.agent = "Codex";
    session.termProgram = "ghostty";
    EXPECT_EQ(PendingCard::title(session), "quillmet");
    EXPECT_EQ(PendingCard::subtitle(session, "Bash"), "Codex · Bash · asking for permission");
    EXPECT_EQ(PendingCard::terminalHelp(session), "Show Ghostty");
    // Without a session, "Session" and "Agent" fill in for the missing names, while the tool's
    // name still comes from the caller.
    EXPECT_EQ(PendingCard::title(std::nullopt), "Session");
    EXPECT_EQ(PendingCard::subtitle(std::nullopt, "Edit"), "Agent · Edit · asking for permission");

    // Only the phrases are translated; the fallback "Agent" and the tool's name stay as they are.
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(PendingCard::subtitle(std::nullopt, "Edit"), "Agent · Edit · demande ta permission");
    EXPECT_EQ(PendingCard::terminalHelp(session), "Afficher Ghostty");
    EXPECT_EQ(PendingCard::leaveLabel(), "Laisser au terminal");
    // No fixture restores the language for this group of tests, so each one that changes it has to
    // switch it back.
    L10n::setEnglishForTesting(true);
}

TEST(PendingCardText, ToastWordsFollowTheDecision) {
    SessionStore::DecisionFeedback allowed{UUID::random(), true, "quillmet", "npm test"};
    SessionStore::DecisionFeedback blocked{UUID::random(), false, "api", "rm -rf build"};
    // The title is made of the decision and the session's name; the command is left out of it.
    EXPECT_EQ(DecisionToast::title(allowed), "Allowed · quillmet");
    EXPECT_EQ(DecisionToast::title(blocked), "Blocked · api");
    EXPECT_EQ(DecisionToast::symbol(true), "checkmark.circle.fill");
    EXPECT_EQ(DecisionToast::symbol(false), "xmark.circle.fill");
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(DecisionToast::title(allowed), "Autorisé · quillmet");
    EXPECT_EQ(DecisionToast::title(blocked), "Refusé · api");
    L10n::setEnglishForTesting(true);
}

TEST(PendingCardText, GuardHoldsForItsWholeTime) {
    const auto armed = Clock::seconds(100);
    // The guard includes its first instant and excludes its end: 0 s and 0.39 s are held, 0.4 s is
    // free.
    EXPECT_TRUE(PendingCard::guarded(armed, armed));
    EXPECT_TRUE(PendingCard::guarded(armed, armed + Clock::seconds(0.39)));
    EXPECT_FALSE(PendingCard::guarded(armed, armed + Clock::seconds(0.4)));
    // Tests below step the clock by 0.3, 0.1 and 0.4 s around this limit, so changing it means
    // adjusting them as well.
    EXPECT_EQ(PendingCard::answerGuardSeconds, 0.4);
}

TEST_F(PendingCards, EachAnswerGoesToTheStoreFromThePanel) {
    struct Case {
        PendingCardModel::Choice choice;
        JournalEntry::Decision decision;
        // Whether the choice leaves a last decision behind for the toast. Handing the request to
        // the terminal does not.
        bool toast;
    };
    // The rounds share one store, so each must leave the queue empty: first() and
    // pending().front() below depend on it.
    for (const Case& c : {Case{PendingCardModel::Allow, JournalEntry::Decision::allowed, true},
                          Case{PendingCardModel::Block, JournalEntry::Decision::blocked, true},
                          Case{PendingCardModel::Terminal, JournalEntry::Decision::terminal, false}}) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        const QString id = ask("quillmet");
        auto model = card(id);
        EXPECT_TRUE(model->present());
        EXPECT_TRUE(model->first());
        EXPECT_EQ(model->title(), "quillmet");
        EXPECT_EQ(model->subtitle(), "Claude Code · Bash · asking for permission");
        EXPECT_EQ(model->summary(), QString::fromStdString(store->pending().front().summary));
        EXPECT_EQ(model->countdown(), "60 s");
        EXPECT_TRUE(model->hasSession());
        EXPECT_EQ(model->terminalHelp(), "Show Ghostty");

        // One second is past the 0.4 s guard; without this step the answer would be refused.
        clock->advance(1.0);
        EXPECT_TRUE(model->answer(c.choice));
        EXPECT_TRUE(store->pending().empty());
        EXPECT_EQ(lastEntry().kind, JournalEntry::Kind::decision);
        EXPECT_EQ(lastEntry().decision, c.decision);
        EXPECT_EQ(lastEntry().source, JournalEntry::Source::panel);
        // Terminal comes right after Block, so its round also needs Block's toast to have been
        // cleared by the advance that ends each round.
        EXPECT_EQ(store->lastDecision().has_value(), c.toast);

        // The card keeps its words for its exit but answers nothing more.
        EXPECT_FALSE(model->present());
        EXPECT_FALSE(model->first());
        EXPECT_EQ(model->title(), "quillmet");
        // The false result alone would not show that nothing was recorded, so the journal's length
        // is compared too.
        const size_t entries = store->journal().size();
        EXPECT_FALSE(model->answer(PendingCardModel::Allow));
        EXPECT_EQ(store->journal().size(), entries);
        clock->advance(5.0); // the toast goes
    }
}

TEST_F(PendingCards, CountdownFollowsTheClock) {
    auto model = card(ask("quillmet"));
    EXPECT_EQ(model->countdown(), "60 s");
    clock->advance(0.2);
    model->tick();
    EXPECT_EQ(model->countdown(), "60 s");
    clock->advance(1.0);
    model->tick();
    EXPECT_EQ(model->countdown(), "59 s");
    EXPECT_EQ(model->countdownSpoken(), "Back to the terminal in 59s");
}

TEST_F(PendingCards, AFreshCardIgnoresPressesForAMoment) {
    const QString id = ask("quillmet");
    auto model = card(id);
    clock->advance(0.3);
    EXPECT_TRUE(model->guarded());
    EXPECT_FALSE(model->answer(PendingCardModel::Allow));
    EXPECT_EQ(store->pending().size(), 1u);
    // Brings the total to 0.4 s, the first moment outside the guard. It also shows that the
    // refused press did not start the guard again, since only 0.1 s has passed since then.
    clock->advance(0.1);
    EXPECT_TRUE(model->answer(PendingCardModel::Allow));
    EXPECT_TRUE(store->pending().empty());
}

// The person allows the first card twice in a row: the second click lands on
// the card that has just moved up under the pointer, and must not answer it.
TEST_F(PendingCards, ACardThatMovesUpIsGuardedAgain) {
    // Both cards get their guard at the same time, and it has run out for both after the 2 s
    // below. A guard seen on the second card later can therefore come only from its move to the
    // front.
    auto first = card(ask("api"));
    auto second = card(ask("web"));
    clock->advance(2.0);
    EXPECT_TRUE(first->first());
    EXPECT_FALSE(second->first());
    EXPECT_FALSE(second->guarded());

    EXPECT_TRUE(first->answer(PendingCardModel::Allow));
    // Nothing is called on the second model in between: the change in the store is enough to move
    // it up and arm its guard.
    EXPECT_TRUE(second->first());
    EXPECT_TRUE(second->guarded());
    EXPECT_FALSE(second->answer(PendingCardModel::Allow));
    ASSERT_EQ(store->pending().size(), 1u);
    // Counted from the move and not from the card's creation, this is exactly the end of the new
    // guard.
    clock->advance(0.4);
    EXPECT_TRUE(second->answer(PendingCardModel::Block));
    EXPECT_TRUE(store->pending().empty());
}

TEST_F(PendingCards, ACardGivenAnotherRequestIsGuardedAgain) {
    auto model = card(ask("api"));
    const QString next = ask("web");
    clock->advance(2.0);
    // The guard from the first request ended long before this, so the refusal below comes from the
    // change of request.
    model->setRequestId(next);
    EXPECT_EQ(model->title(), "web");
    EXPECT_FALSE(model->answer(PendingCardModel::Allow));
    clock->advance(0.5);
    EXPECT_TRUE(model->answer(PendingCardModel::Allow));
    // The card answers the request it holds, not the one at the head of the queue: "web" is gone
    // although "api" was asked before it.
    ASSERT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(store->pending().front().sessionID, "api");
}

TEST_F(PendingCards, ARequestOfAnUntrackedSessionStillShowsAndAnswers) {
    PendingRequest request{UUID::random(), "gone",       "Edit",
                           "src/main.cpp", clock->now(), clock->now() + std::chrono::seconds(30)};
    // The first list, the sessions, is empty, so the request's "gone" matches no session in the
    // store.
    store->injectDemo({}, {request}, DailyStats::empty("2026-03-14"));
    auto model = card(QString::fromStdString(request.id.uuidString()));
    EXPECT_EQ(model->title(), "Session");
    EXPECT_EQ(model->subtitle(), "Agent · Edit · asking for permission");
    EXPECT_FALSE(model->hasSession());
    EXPECT_EQ(model->terminalHelp(), "");
    // With no session to pass on, showTerminal() must return without calling the handler.
    int focused = 0;
    model->setFocus([&focused](const AgentSession&) { ++focused; });
    model->showTerminal();
    EXPECT_EQ(focused, 0);
    clock->advance(1.0);
    EXPECT_TRUE(model->answer(PendingCardModel::Allow));
    EXPECT_TRUE(store->pending().empty());
}

TEST_F(PendingCards, ShowTerminalFocusesTheSession) {
    auto model = card(ask("quillmet"));
    // Collecting ids checks both which session was focused and that it happened just once.
    std::vector<std::string> focused;
    model->setFocus([&focused](const AgentSession& session) { focused.push_back(session.id); });
    model->showTerminal();
    EXPECT_EQ(focused, std::vector<std::string>{"quillmet"});
    EXPECT_EQ(store->pending().size(), 1u); // showing the terminal answers nothing
}

TEST_F(PendingCards, ToastKeepsItsWordsWhileItLeaves) {
    DecisionToastModel toast;
    // Connected before any decision exists, so the toast has to notice the later answer through
    // the store.
    toast.setStore(store.get());
    EXPECT_FALSE(toast.present());
    auto model = card(ask("quillmet"));
    clock->advance(1.0);
    model->answer(PendingCardModel::Block);
    EXPECT_TRUE(toast.present());
    EXPECT_FALSE(toast.allowed());
    EXPECT_EQ(toast.title(), "Blocked · quillmet");
    EXPECT_EQ(toast.symbol(), "xmark.circle.fill");
    // Has to be read before the clock moves on, because lastDecision() is empty once the toast's
    // time is over.
    EXPECT_EQ(toast.decisionId(), QString::fromStdString(store->lastDecision()->id.uuidString()));
    clock->advance(1.7);
    EXPECT_FALSE(store->lastDecision().has_value());
    EXPECT_FALSE(toast.present());
    // The store has dropped the decision by now, so these words are the ones the toast kept for
    // itself.
    EXPECT_EQ(toast.title(), "Blocked · quillmet");
}

// ------------------------------------------------------------------ QML views

QByteArray cards(const QString& first, const QString& second) {
    // The ids go into QML string literals without escaping, which suits UUIDs but not text with
    // quotes or backslashes. An empty `second` leaves out the second card. The QML reads the store
    // from `sessions`, so that context property must be set before loading.
    return "import QtQuick\nimport QtQuick.Layouts\nimport Quillmet.Views\n"
           "ColumnLayout {\n  x: 12; y: 12; width: 360; spacing: 12\n"
           "  PendingCard { objectName: \"firstCard\"; store: sessions; requestId: \"" +
           first.toUtf8() + "\" }\n" +
           (second.isEmpty() ? QByteArray()
                             : "  PendingCard { objectName: \"secondCard\"; store: sessions; requestId: \"" +
                                   second.toUtf8() + "\" }\n") +
           "}\n";
}

QQuickItem* child(QQuickItem* root, const char* name) {
    // Searches depth first along the visual children, starting with the root itself, and returns
    // the first match. A null root gives null, as does a name that is not found, and many callers
    // use the result without a check.
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* item : root->childItems()) {
        if (QQuickItem* found = child(item, name)) return found;
    }
    return nullptr;
}

void click(QQuickItem* item) {
    // The event goes to the item's window, so the centre is mapped from the item's own coordinates
    // to the scene's. The item must already be laid out in a window.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

TEST_F(PendingCards, CardRendersWithItsCountdownAndAnswersByClick) {
    const QString id = ask("quillmet", "npm run build && npm test -- --watch=false --reporter=dot "
                                       "--coverage --maxWorkers=4 --testPathPattern=src/panel");
    QuickScene view;
    // Set before loading, because the card's `store: sessions` binding looks the name up while the
    // scene is created.
    view.engine().rootContext()->setContextProperty("sessions", store.get());
    QQuickItem* root = view.load(cards(id, {}), {384, 260}, QColor(30, 30, 32));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();

    QQuickItem* card = view.find("firstCard");
    ASSERT_TRUE(card);
    // Loading takes real time, but the manual clock has not moved, so the full 60 s are still
    // shown.
    EXPECT_EQ(child(card, "cardCountdown")->property("text").toString(), "60 s");
    EXPECT_EQ(child(card, "cardTitle")->property("text").toString(), "quillmet");
    EXPECT_TRUE(child(card, "cardTerminal")->isVisible());
    view.save(view.grab(), "pending-card");

    // A click inside the guard does nothing; one after it allows.
    click(child(card, "cardAllow"));
    EXPECT_EQ(store->pending().size(), 1u);
    clock->advance(0.5);
    click(child(card, "cardAllow"));
    EXPECT_TRUE(store->pending().empty());
    EXPECT_EQ(lastEntry().decision, JournalEntry::Decision::allowed);
    EXPECT_EQ(lastEntry().source, JournalEntry::Source::panel);
}

TEST_F(PendingCards, ReturnAnswersOnlyTheFirstCard) {
    const QString first = ask("api", "cargo build");
    const QString second = ask("web", "rm -rf node_modules");
    QuickScene view;
    view.engine().rootContext()->setContextProperty("sessions", store.get());
    QQuickItem* root = view.load(cards(first, second), {384, 520}, QColor(30, 30, 32));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    QWindow* window = root->window();
    // The key presses below are meant for the card with the keyboard, so the window has to be
    // active before they are sent.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    view.save(view.grab(), "pending-cards-two");

    // Takes both cards past their guard, so only their place in the queue decides which one Return
    // answers: "api" goes and "web" stays.
    clock->advance(1.0);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(store->pending().front().sessionID, "web");
    EXPECT_EQ(lastEntry().decision, JournalEntry::Decision::allowed);

    // The second card has just become the first: a quick second Return is ignored.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(store->pending().size(), 1u);
    clock->advance(0.5);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(store->pending().empty());
}

TEST_F(PendingCards, CardOfAnUntrackedSessionHasNoTerminalButton) {
    // The deadline is 300 ms away, which the card rounds up to the "1 s" checked at the end.
    PendingRequest request{UUID::random(), "gone",       "Edit",
                           "src/main.cpp", clock->now(), clock->now() + std::chrono::milliseconds(300)};
    store->injectDemo({}, {request}, DailyStats::empty("2026-03-14"));
    QuickScene view;
    view.engine().rootContext()->setContextProperty("sessions", store.get());
    QQuickItem* root =
        view.load(cards(QString::fromStdString(request.id.uuidString()), {}), {384, 220}, QColor(30, 30, 32));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    QQuickItem* card = view.find("firstCard");
    // The button is still found in the item tree; it is hidden, not left out.
    EXPECT_FALSE(child(card, "cardTerminal")->isVisible());
    EXPECT_EQ(child(card, "cardTitle")->property("text").toString(), "Session");
    EXPECT_EQ(child(card, "cardCountdown")->property("text").toString(), "1 s");
}

// How many pixels of a rectangle differ between two pictures.
int differingPixels(const QImage& a, const QImage& b, const QRectF& points) {
    const qreal ratio = a.devicePixelRatio();
    const QRect pixels = QRectF(points.topLeft() * ratio, points.size() * ratio).toAlignedRect() & a.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += test::differs(a.pixel(x, y), b.pixel(x, y), 40) ? 1 : 0;
    }
    return count;
}

TEST_F(PendingCards, ALongSummaryIsCutWithAnEllipsisYetCopiedWhole) {
    // Lines of their own, and one long enough to wrap.
    const std::string command =
        "echo 1\necho 2\nnpm publish --tag next && git push origin main --follow-tags "
        "&& echo released\necho 4\necho 5 the tail that does not show";
    const QString id = ask("quillmet", command);
    QuickScene view;
    view.engine().rootContext()->setContextProperty("sessions", store.get());
    QQuickItem* root = view.load(cards(id, {}), {384, 300}, QColor(30, 30, 32));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    QQuickItem* card = view.find("firstCard");
    QQuickItem* shown = child(card, "cardSummaryShown");
    QQuickItem* summary = child(card, "cardSummary");
    ASSERT_TRUE(shown && summary);
    EXPECT_EQ(shown->property("lineCount").toInt(), 4);
    EXPECT_TRUE(shown->property("truncated").toBool());
    EXPECT_EQ(summary->property("textFormat").toInt(), 0); // plain text
    EXPECT_EQ(summary->property("text").toString().toStdString(), command);
    // The cut is where the fourth line ends.
    const double line = shown->property("contentHeight").toDouble() / 4;
    EXPECT_NEAR(summary->parentItem()->height(), 4 * line, 1);
    const QImage cut = view.grab();
    view.save(cut, "pending-card-long-summary");

    // The selection lies under the letters shown: the whole text drawn in
    // their place makes the same first three lines; only the fourth's end,
    // where "…" stands, differs.
    shown->setVisible(false);
    summary->setProperty("color", shown->property("color"));
    const QImage whole = view.grab();
    shown->setVisible(true);
    summary->setProperty("color", QColor(Qt::transparent));
    EXPECT_EQ(differingPixels(cut, whole, summary->mapRectToScene({0, 0, summary->width(), 3 * line})), 0);
    EXPECT_GT(differingPixels(cut, whole, summary->mapRectToScene({0, 3 * line, summary->width(), line})), 3);

    // A drag from the first letter to below the cut selects on into the tail;
    // copying takes all of it.
    const QPointF from = summary->mapToScene({1, line / 2});
    const QPointF to = summary->mapToScene({summary->width() - 1, 6 * line});
    QTest::mousePress(root->window(), Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(root->window(), ((from + to) / 2).toPoint());
    QTest::mouseMove(root->window(), to.toPoint());
    QTest::mouseRelease(root->window(), Qt::LeftButton, {}, to.toPoint());
    EXPECT_EQ(summary->property("selectedText").toString().toStdString(), command);
    QGuiApplication::clipboard()->clear();
    QMetaObject::invokeMethod(summary, "copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), command);
}

TEST_F(PendingCards, ToastRendersAllowedAndBlocked) {
    for (const bool allow : {true, false}) {
        auto model = card(ask(allow ? "quillmet" : "api", allow ? "npm test" : "git push --force"));
        clock->advance(1.0);
        // Answered before the scene is built, so the toast must pick up a decision that was
        // already there when it loaded. The clock stays still in between, which keeps the decision
        // from running out.
        model->answer(allow ? PendingCardModel::Allow : PendingCardModel::Block);
        QuickScene view;
        view.engine().rootContext()->setContextProperty("sessions", store.get());
        QQuickItem* root = view.load("import QtQuick\nimport Quillmet.Views\n"
                                     "DecisionToast { objectName: \"toast\"; x: 12; y: 12; width: 360; "
                                     "store: sessions }\n",
                                     {384, 90}, QColor(30, 30, 32));
        ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
        EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
        EXPECT_EQ(child(root, "toastTitle")->property("text").toString(),
                  allow ? "Allowed · quillmet" : "Blocked · api");
        const QColor disc = child(root, "toastMark")->property("secondaryColor").value<QColor>();
        // Compares two channels instead of an exact colour: the disc must lean to green when
        // allowed, and must not when blocked.
        EXPECT_EQ(disc.green() > disc.red(), allow);
        view.save(view.grab(), allow ? "decision-toast-allowed" : "decision-toast-blocked");
        // Lets this decision run out, so the next round starts without a toast.
        clock->advance(5.0);
    }
}

} // namespace
} // namespace quillmet
