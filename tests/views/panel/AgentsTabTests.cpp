#include <gtest/gtest.h>

#include <QQmlContext>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "AgentsTab.h"
#include "AgentsTabModel.h"
#include "L10n.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "platform/ManualClock.h"

namespace quillmet {
namespace {

using test::QuickScene;
using test::TempDir;
using namespace std::chrono_literals;

// Builds a session that began ten minutes before `now` and had its last event 3 s before it. Tests
// that expect "just now" rely on those 3 s, and set their own `lastActivity` when they need an
// older event.
AgentSession session(const std::string& id, AgentState state, SessionRow::Date now) {
    AgentSession s(id, now - 600s);
    s.state = state;
    s.lastActivity = now - 3s;
    return s;
}

TEST(SessionRowText, MetaJoinsWhatIsKnown) {
    const SessionRow::Date now(1'773'500'000s);
    AgentSession s = session("a1", AgentState::working, now);
    s.termProgram = "ghostty";
    s.cwd = "/home/ana/code/quillmet";
    // The home folder passed in is cut from the path: with home /home/ana, /home/ana/code/quillmet
    // becomes ~/code/quillmet. No agent has been set at this point, and the text still names
    // Claude Code.
    EXPECT_EQ(SessionRow::meta(s, "/home/ana"), "Working · Claude Code · Ghostty · ~/code/quillmet");
    // Without a folder the last part goes together with its separator, so the line must not end in
    // a stray dot.
    s.cwd.reset();
    s.agent = "Codex";
    s.state = AgentState::waitingInput;
    EXPECT_EQ(SessionRow::meta(s, "/home/ana"), "Waiting for your reply · Codex · Ghostty");
    L10n::setEnglishForTesting(false);
    // An EXPECT lets the test run on after a mismatch, so the switch back to English below is
    // still reached and later tests keep their language.
    EXPECT_EQ(SessionRow::meta(s, "/home/ana"), "Attend ta réponse · Codex · Ghostty");
    L10n::setEnglishForTesting(true);
}

TEST(SessionRowText, TimeIsTheWorkOrTheLastEvent) {
    const SessionRow::Date now(1'773'500'000s);
    AgentSession working = session("w", AgentState::working, now);
    working.workingSince = now - 75s;
    // Whole minutes are counted and the rest is dropped: 75 s gives 1 min. A working session shows
    // a bare duration, the other cases an age.
    EXPECT_EQ(SessionRow::time(working, now), "1 min");
    // Working without a start of work: how long ago its last event came.
    working.workingSince.reset();
    EXPECT_EQ(SessionRow::time(working, now), "just now");
    AgentSession idle = session("i", AgentState::idle, now);
    idle.workingSince = now - 900s; // left over: only a working session counts it
    EXPECT_EQ(SessionRow::time(idle, now), "just now");
    // 125 s is two full minutes and 5 s, hence "2 min ago". The leftover `workingSince` of 900 s
    // would have given 15 min.
    idle.lastActivity = now - 125s;
    EXPECT_EQ(SessionRow::time(idle, now), "2 min ago");
}

TEST(SessionRowText, ToolLineAndActivityByState) {
    const SessionRow::Date now(1'773'500'000s);
    struct Case {
        AgentState state;
        bool tool;
        bool activity;
    };
    // The tool line shows while the tool runs or awaits permission, the activity only while
    // working. Both go once the turn is over, even though the session still carries its last tool.
    for (const Case& c :
         {Case{AgentState::working, true, true}, Case{AgentState::waitingPermission, true, false},
          Case{AgentState::waitingInput, false, false}, Case{AgentState::done, false, false},
          Case{AgentState::idle, false, false}}) {
        AgentSession s = session("s", c.state, now);
        s.lastTool = "Bash";
        s.lastToolSummary = "npm test";
        EXPECT_EQ(SessionRow::showsToolLine(s), c.tool) << agentStateName(c.state);
        EXPECT_EQ(SessionRow::showsActivity(s), c.activity) << agentStateName(c.state);
        // The summary decides: `lastTool` is still "Bash" here, yet no state shows a tool line
        // without it.
        s.lastToolSummary.reset();
        EXPECT_FALSE(SessionRow::showsToolLine(s)) << agentStateName(c.state);
    }
    AgentSession s = session("s", AgentState::working, now);
    // With a summary but no tool name, the two separating spaces stay in front, so the name is
    // simply an empty first part.
    s.lastToolSummary = "src/app.ts";
    EXPECT_EQ(SessionRow::toolLine(s), "  src/app.ts");
    s.lastTool = "Edit";
    EXPECT_EQ(SessionRow::toolLine(s), "Edit  src/app.ts");
}

TEST(AgentsViewText, EmptyStateTellsWhatToDo) {
    EXPECT_EQ(AgentsView::emptyTitle(), "No active sessions");
    EXPECT_EQ(AgentsView::emptyMessage(false), "Connect Claude Code to get started.");
    EXPECT_EQ(AgentsView::emptyMessage(true), "Run claude in a terminal.");
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(AgentsView::emptyMessage(false), "Connecte Claude Code pour commencer.");
    EXPECT_EQ(AgentsView::emptyMessage(true), "Lance claude dans un terminal.");
    EXPECT_EQ(SessionRow::showFolderLabel(), "Ouvrir dans le gestionnaire de fichiers");
    L10n::setEnglishForTesting(true);
    EXPECT_EQ(SessionRow::showFolderLabel(), "Show in file manager");
}

TEST(TodaySummaryText, FourCountsInOrder) {
    DailyStats stats = DailyStats::empty("2026-03-14");
    stats.requests = 7;
    stats.allowedFromBar = 4;
    stats.deniedFromBar = 0;
    stats.passedToTerminal = 3;
    using Stat = TodaySummary::Stat;
    using Dot = TodaySummary::Dot;
    EXPECT_EQ(TodaySummary::stats(stats), (std::vector<Stat>{{7, "requests", Dot::none},
                                                             {4, "allowed", Dot::green},
                                                             {0, "blocked", Dot::red},
                                                             {3, "terminal", Dot::gray}}));
    // What a screen reader hears: each label with its count.
    EXPECT_EQ(TodaySummary::spoken(stats), "requests 7 · allowed 4 · blocked 0 · terminal 3");
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(TodaySummary::spoken(stats), "demandes 7 · autorisées 4 · refusées 0 · terminal 3");
    L10n::setEnglishForTesting(true);
}

// A screen reader hears the row's title as its name and the rest of what it
// shows as its description: meta, time and, only where it shows, the tool line.
TEST(SessionRowText, SpokenIsEveryLineAfterTheTitle) {
    const SessionRow::Date now(1'773'500'000s);
    AgentSession working = session("w", AgentState::working, now);
    working.termProgram = "ghostty";
    working.workingSince = now - 75s;
    working.lastTool = "Bash";
    working.lastToolSummary = "npm test";
    EXPECT_EQ(SessionRow::spoken(working, now), "Working · Claude Code · Ghostty · 1 min · Bash  npm test");
    AgentSession idle = working;
    idle.state = AgentState::idle;
    idle.lastActivity = now - 125s;
    EXPECT_EQ(SessionRow::spoken(idle, now), "Ready · Claude Code · Ghostty · 2 min ago");
}

// The folder comes from the agent: only an existing absolute folder reaches
// the desktop, as a file URL.
TEST(FolderOpenerTest, OpensOnlyAnExistingFolder) {
    TempDir dir;
    // The space and the # test the conversion to a URL: read as URL text, the # would start a
    // fragment and cut the path short. The round trip through `toLocalFile` below must give back
    // the full name.
    std::filesystem::create_directories(dir / "my project #1");
    test::writeFile(dir / "notes.txt", "x");
    std::vector<QUrl> opened;
    // Stands in for the desktop and records the URLs, so nothing is launched and the count shows
    // whether a call got through.
    const auto desktop = [&opened](const QUrl& url) { opened.push_back(url); };

    EXPECT_TRUE(FolderOpener::open(dir / "my project #1", desktop));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), (dir / "my project #1").string());

    // One path for each reason to refuse: nothing there, a file instead of a folder, a path that
    // is not absolute, and an empty path.
    for (const std::filesystem::path& refused :
         {dir / "missing", dir / "notes.txt", std::filesystem::path("relative/folder"),
          std::filesystem::path()}) {
        EXPECT_FALSE(FolderOpener::open(refused, desktop)) << refused;
    }
    // Still the one URL from the accepted folder: a refusal returns false and also leaves the
    // desktop uncalled.
    EXPECT_EQ(opened.size(), 1u);

    // A session without a `cwd` is refused as well, before any folder could be handed over.
    AgentSession noFolder("s", {});
    EXPECT_FALSE(SessionRow::openFolder(noFolder, desktop));
    AgentSession withFolder("s", {});
    withFolder.cwd = dir.path().string();
    EXPECT_TRUE(SessionRow::openFolder(withFolder, desktop));
}

// ------------------------------------------------------------------ the model

class AgentsTab : public ::testing::Test {
protected:
    // Declared before `store` and so destroyed after it: the folder that holds the journal path
    // outlives the store.
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<SessionStore> store;

    void SetUp() override {
        SessionStore::Environment environment;
        environment.clock = clock;
        environment.defaults = UserDefaults::inMemory();
        environment.journalPath = dir / "journal.jsonl";
        // Reports every process as still running, so no session can end in these tests because its
        // process is found dead.
        environment.processHasEnded = [](int32_t) { return false; };
        store = std::make_unique<SessionStore>(std::move(environment));
    }

    // Feeds one hook event to the store as if it came from a Ghostty terminal, and drops whatever
    // reply is written. Unless the payload brings its own `cwd`, the folder is named after the id
    // inside the temporary folder. That folder is not created, so a test that opens it must create
    // it first. Callers read the model straight after this returns.
    void send(const std::string& name, const std::string& id,
              nlohmann::json payload = nlohmann::json::object()) {
        payload["session_id"] = id;
        if (!payload.contains("cwd")) payload["cwd"] = (dir / id).string();
        store->handle(HookEvent(name, payload, "/dev/pts/3", std::nullopt, "ghostty"),
                      std::make_shared<HookReply>([](std::string) {}));
    }

    // Reads the order through the model's own rows and role, as a view would, so it can be
    // compared with the store's order.
    static QStringList ids(const AgentsModel& model) {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << model.data(model.index(row), AgentsModel::SessionIdRole).toString();
        return list;
    }
};

TEST_F(AgentsTab, RowsFollowTheStoreOrderAndKeepTheirPlace) {
    AgentsModel model;
    // Attached before the store is set, so it also watches the first filling. It checks the
    // model's signals against its rows, and in Fatal mode a broken rule aborts the test program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setStore(store.get());
    EXPECT_TRUE(model.empty());

    send("SessionStart", "alpha");
    clock->advance(1.0);
    send("UserPromptSubmit", "beta", {{"prompt", "fix the build"}});
    clock->advance(1.0);
    send("SessionStart", "gamma");
    // State comes before age: beta has a prompt to work on and leads, although gamma's event is a
    // second newer. Between gamma and alpha, which have only started, the newer one stands first.
    EXPECT_EQ(ids(model), (QStringList{"beta", "gamma", "alpha"}));

    // A permission request moves alpha to the top by a move, not a reset.
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    // Both spies start after the three sessions are in, so their counts cover the permission
    // request alone.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    send("PermissionRequest", "alpha", {{"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}}}});
    EXPECT_EQ(ids(model), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_GE(moves.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    const QModelIndex top = model.index(0);
    EXPECT_EQ(model.data(top, AgentsModel::AgentStateRole).toInt(),
              static_cast<int>(AgentState::waitingPermission));
    EXPECT_EQ(model.data(top, AgentsModel::TitleRole).toString(), "alpha");
    // True although this test never creates alpha's folder: the role tells that the session names
    // one, not that it exists. Existence is checked on opening.
    EXPECT_TRUE(model.data(top, AgentsModel::HasFolderRole).toBool());
    EXPECT_EQ(model.data(top, AgentsModel::TerminalHelpRole).toString(), "Show Ghostty");

    store->remove("beta");
    EXPECT_EQ(ids(model), (QStringList{"alpha", "gamma"}));
}

// Each event changes one row in place, moves it or adds it: the list is never
// read whole again, and still stands in the store's order after every event.
TEST_F(AgentsTab, EventsChangeOneRowAtATime) {
    AgentsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setStore(store.get());
    const auto ordered = [this] {
        QStringList list;
        for (const AgentSession& s : store->orderedSessions())
            list << QString::fromStdString(s.id);
        return list;
    };
    // Created after `setStore`, so the first reading of the store is not counted. The check at the
    // end then covers all the events, the clearing and the session's end.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const nlohmann::json bash = {{"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}}}};
    const char* names[] = {"SessionStart", "UserPromptSubmit", "PreToolUse", "PermissionRequest", "Stop"};
    for (int step = 0; step < 60; ++step) {
        // Seven steps through all 11 ids and three through all 5 names. As 11 and 5 share no
        // factor, the first 55 steps meet each pairing once: step 0 is SessionStart for s0, step 1
        // PermissionRequest for s7, step 2 UserPromptSubmit for s3.
        const std::string id = "s" + std::to_string(step * 7 % 11);
        const std::string name = names[step * 3 % 5];
        // Drops the signals of earlier steps, so the loop below judges only what this event
        // caused.
        changes.clear();
        send(name, id, name == "UserPromptSubmit" ? nlohmann::json{{"prompt", "go"}} : bash);
        ASSERT_EQ(ids(model), ordered()) << step << " " << name << " " << id;
        // Stored once or twice (a held request stores its session again): one row each time.
        for (const auto& change : changes)
            EXPECT_EQ(change.at(0).toModelIndex(), change.at(1).toModelIndex()) << step;
        // True at steps 12, 25, 38 and 51, whose next event then falls at the same instant.
        if (step % 13 == 12)
            clock->advance(0.0); // same instant: ties keep the table's order
        else
            clock->advance(1.0);
    }
    store->clearFinished();
    EXPECT_EQ(ids(model), ordered());
    EXPECT_FALSE(ids(model).isEmpty());
    // Ends the session in the top row, so the rows after it have to move up without a reset.
    send("SessionEnd", ids(model).front().toStdString());
    EXPECT_EQ(ids(model), ordered());
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(AgentsTab, TimesMoveOnWithTheClock) {
    AgentsModel model;
    model.setStore(store.get());
    send("UserPromptSubmit", "alpha", {{"prompt", "go"}});
    EXPECT_EQ(model.data(model.index(0), AgentsModel::TimeRole).toString(), "0 s");
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    clock->advance(75.0);
    model.tick();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.front().at(2).value<QList<int>>(),
              (QList<int>{AgentsModel::TimeRole, AgentsModel::SpokenRole}));
    EXPECT_EQ(model.data(model.index(0), AgentsModel::TimeRole).toString(), "1 min");
}

TEST_F(AgentsTab, ActionsReachTheSessionByItsId) {
    AgentsModel model;
    model.setStore(store.get());
    std::filesystem::create_directories(dir / "alpha");
    send("SessionStart", "alpha");
    send("SessionStart", "gone", {{"cwd", (dir / "gone").string()}});
    std::vector<std::string> focused;
    std::vector<QUrl> opened;
    model.setFocus([&focused](const AgentSession& s) { focused.push_back(s.id); });
    model.setDesktop([&opened](const QUrl& url) { opened.push_back(url); });

    model.showTerminal("alpha");
    // An id the store does not know is ignored, so `focused` holds alpha alone.
    model.showTerminal("nobody");
    EXPECT_EQ(focused, std::vector<std::string>{"alpha"});
    EXPECT_TRUE(model.openFolder("alpha"));
    EXPECT_FALSE(model.openFolder("gone")); // its folder no longer exists
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString((dir / "alpha").string())));

    // The removal goes through the model to the store, and the model's row disappears because it
    // follows the store.
    model.remove("alpha");
    EXPECT_EQ(store->sessions().count("alpha"), 0u);
    EXPECT_EQ(ids(model), QStringList{"gone"});
}

TEST_F(AgentsTab, EmptyStateAndCountsFollowTheStore) {
    AgentsModel model;
    model.setStore(store.get());
    EXPECT_EQ(model.emptyMessage(), "Connect Claude Code to get started.");
    store->setHooksInstalled(true);
    EXPECT_EQ(model.emptyMessage(), "Run claude in a terminal.");

    int rebuilt = 0;
    QObject::connect(&model, &AgentsModel::statsChanged, [&rebuilt] { ++rebuilt; });
    send("PermissionRequest", "alpha", {{"tool_name", "Bash"}, {"tool_input", {{"command", "ls"}}}});
    // Once for the new count, and not for the session's own changes.
    EXPECT_EQ(rebuilt, 1);
    const QVariantList stats = model.stats();
    ASSERT_EQ(stats.size(), 4);
    EXPECT_EQ(stats[0].toMap()["count"].toString(), "1");
    EXPECT_FALSE(stats[0].toMap()["dim"].toBool());
    EXPECT_EQ(stats[0].toMap()["dot"].toInt(), AgentsModel::NoDot);
    EXPECT_TRUE(stats[1].toMap()["dim"].toBool());
    EXPECT_EQ(stats[1].toMap()["dot"].toInt(), AgentsModel::GreenDot);
    EXPECT_EQ(stats[3].toMap()["label"].toString(), "terminal");
}

// ------------------------------------------------------------------ QML views

// A shown button whose text is `text`, such as a menu's item in the window's overlay.
QQuickItem* itemWithText(QQuickItem* item, const QString& text) {
    // Searches depth first. A hidden item ends its whole branch, so entries of a closed menu are
    // not found, and a null start gives null.
    if (!item || !item->isVisible()) return nullptr;
    // The class check passes over plain labels with the same text, so the result is something that
    // can be clicked.
    if (item->property("text").toString() == text && item->inherits("QQuickAbstractButton")) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemWithText(child, text)) return found;
    }
    return nullptr;
}

// The scene both view tests load. It names `sessions` without declaring it, so that context
// property has to be set before loading. The width of 376 is the 360 tile with 8 on either side.
QByteArray tab() {
    return "import QtQuick\nimport QtQuick.Layouts\nimport Quillmet.Views\n"
           "Item {\n  width: 376; height: 560\n"
           "  GlassTile { x: 8; y: 8; width: 360; padding: 8; cornerRadius: 24\n"
           "    AgentsView { objectName: \"agents\"; store: sessions; Layout.fillWidth: true }\n  }\n}\n";
}

TEST_F(AgentsTab, TabRendersSessionsInSeveralStates) {
    store->setHooksInstalled(true);
    send("UserPromptSubmit", "quillmet", {{"prompt", "add the panel"}});
    send("PreToolUse", "quillmet",
         {{"tool_name", "Bash"}, {"tool_input", {{"command", "cmake --build build -j6"}}}});
    clock->advance(80.0);
    send("PermissionRequest", "api",
         {{"tool_name", "Bash"}, {"tool_input", {{"command", "git push --force"}}}});
    send("UserPromptSubmit", "web-client-with-a-very-long-folder-name-that-goes-on",
         {{"prompt", "what next?"}});
    send("Stop", "web-client-with-a-very-long-folder-name-that-goes-on");
    send("SessionStart", "notes");
    send("Notification", "docs", {{"notification_type", "idle_prompt"}, {"message", "Claude is waiting"}});
    clock->advance(12.0);

    QuickScene view;
    view.engine().rootContext()->setContextProperty("sessions", store.get());
    QQuickItem* root = view.load(tab(), {376, 560}, QColor(30, 30, 32));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    EXPECT_FALSE(view.find("agentsEmpty")->isVisible());
    QQuickItem* working = view.find("sessionRow_quillmet");
    ASSERT_TRUE(working);
    EXPECT_TRUE(working->findChild<QQuickItem*>("rowActivity")->isVisible());
    EXPECT_TRUE(working->findChild<QQuickItem*>("rowTool")->isVisible());
    QQuickItem* waiting = view.find("sessionRow_api");
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->findChild<QQuickItem*>("rowActivity")->isVisible());
    // The rows stand in the store's order: waiting for permission first.
    EXPECT_LT(waiting->mapToScene({0, 0}).y(), working->mapToScene({0, 0}).y());
    view.save(view.grab(), "agents-tab");

    // A click on a row brings its terminal forward.
    std::vector<std::string> focused;
    root->findChild<AgentsModel*>("agentsModel")->setFocus([&focused](const AgentSession& s) {
        focused.push_back(s.id);
    });
    const QPointF centre = working->mapToScene({working->width() / 2, working->height() / 2});
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(focused, std::vector<std::string>{"quillmet"});

    // The row's menu, in a window of its own at the pointer: its last item
    // takes the session off the list.
    QTest::mouseClick(root->window(), Qt::RightButton, {}, centre.toPoint());
    PopupWindow* menu = view.popup(PopupWindow::Menu);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->position(), root->window()->mapToGlobal(centre.toPoint()));
    view.save(menu->grabWindow(), "agents-tab-row-menu");
    QQuickItem* remove = itemWithText(menu->contentItem(), "Remove from list");
    ASSERT_TRUE(remove);
    EXPECT_TRUE(itemWithText(menu->contentItem(), "Show in file manager"));
    const QPointF at = remove->mapToScene({remove->width() / 2, remove->height() / 2});
    QTest::mouseClick(menu, Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(store->sessions().count("quillmet"), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
}

TEST_F(AgentsTab, TabRendersItsEmptyState) {
    QuickScene view;
    view.engine().rootContext()->setContextProperty("sessions", store.get());
    QQuickItem* root = view.load(tab(), {376, 260}, QColor(30, 30, 32));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.find("agentsEmpty")->isVisible());
    // The fixture never reports the hooks as installed here, so the message is the one about
    // connecting.
    EXPECT_EQ(view.find("agentsEmptyMessage")->property("text").toString(),
              "Connect Claude Code to get started.");
    view.save(view.grab(), "agents-tab-empty");
}

} // namespace
} // namespace quillmet
