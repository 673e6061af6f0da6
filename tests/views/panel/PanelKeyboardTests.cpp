#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "FixedAccessibilitySettings.h"
#include "HookServer.h"
#include "MenuContentViewModel.h"
#include "PanelWindow.h"
#include "QuillmetPaths.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "Theme.h"
#include "ThemeQml.h"
#include "ViewsModule.h"
#include "platform/ColorSchemeMemory.h"
#include "platform/ManualClock.h"

namespace quillmet {
namespace {

// The panel as a person works it from the keyboard: its own window holding
// the panel's view, over a store on a manual clock (so the answer guard can be
// stepped past) whose requests come, when a test asks, through the real relay
// script and hook server.
class PanelKeyboard : public ::testing::Test {
protected:
    test::TempDir home;
    QuillmetPaths paths{home.path()};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<HookServer> server;
    FixedAccessibilitySettings accessibility;
    ColorSchemeMemory scheme;
    QQmlEngine engine;
    std::unique_ptr<PanelWindow> panel;
    QQuickItem* root = nullptr;

    void SetUp() override {
        SessionStore::Environment environment;
        environment.clock = clock;
        environment.defaults = UserDefaults::inMemory();
        environment.journalPath = home / "journal.jsonl";
        environment.processHasEnded = [](int32_t) { return false; };
        store = std::make_unique<SessionStore>(environment);

        ViewsModule::prepare(engine);
        ViewsModule::setAccessibilitySettings(engine, &accessibility);
        ViewsModule::theme(engine)->follow(&scheme);
        scheme.setPreference(ColorScheme::Preference::light);
        panel = std::make_unique<PanelWindow>(&engine);
        panel->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillmet/Views/MenuContentView.qml")));
        root = panel->rootObject();
        ASSERT_NE(root, nullptr);
        root->setProperty("store", QVariant::fromValue<QObject*>(store.get()));
    }

    void TearDown() override {
        panel.reset();
        if (server) server->stop();
        server.reset();
        store.reset();
    }

    // Opens the panel as the tray does and waits until it has the keyboard.
    void open() {
        panel->open(false);
        ASSERT_TRUE(
            waitFor([&] { return panel->isActive() && QGuiApplication::focusWindow() == panel.get(); }));
        QTest::qWait(400); // the elements settle
        ASSERT_EQ(QGuiApplication::focusWindow(), panel.get());
    }
    void reopen() {
        panel->close();
        ASSERT_TRUE(waitFor([&] { return !panel->isVisible(); }));
        open();
    }

    static bool waitFor(const std::function<bool()>& done, int limit = 10000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done() && elapsed.elapsed() < limit)
            QTest::qWait(20);
        return done();
    }

    // The real road: a hook server on a free loopback port, and the relay.
    void serve() {
        asio::io_context io;
        asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        const uint16_t port = acceptor.local_endpoint().port();
        acceptor.close();
        const std::string token = paths.prepare();
        server = std::make_unique<HookServer>(port, token, store->hookHandler());
        server->setOnBound([folder = paths](uint16_t bound) { folder.publishPort(bound); });
        server->start();
        ASSERT_TRUE(waitFor([&] { return server->boundPort() == port; }, 5000));
    }
    // An agent asks, through the relay, to run `command`; the relay waits for the answer.
    std::unique_ptr<QProcess> ask(const std::string& session, const std::string& command) {
        const size_t before = store->pending().size();
        auto relay = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(home.path().string()));
        relay->setProcessEnvironment(environment);
        relay->setChildProcessModifier([] { ::setpgid(0, 0); });
        relay->start("bash", {QString::fromStdString(paths.hookScript().string()), "PermissionRequest"});
        EXPECT_TRUE(relay->waitForStarted(5000));
        const nlohmann::json payload = {{"session_id", session},
                                        {"cwd", "/work/" + session},
                                        {"hook_event_name", "PermissionRequest"},
                                        {"tool_name", "Bash"},
                                        {"tool_input", {{"command", command}}}};
        relay->write(QByteArray::fromStdString(payload.dump()));
        relay->closeWriteChannel();
        EXPECT_TRUE(waitFor([&] { return store->pending().size() > before; }));
        // The card is built at the panel's next frame, and its guard starts then.
        EXPECT_TRUE(waitFor([&] { return hasCard(session); }));
        clock->advance(1.0); // past the card's answer guard
        return relay;
    }
    bool hasCard(const std::string& project) const {
        std::function<bool(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == "cardTitle" &&
                item->property("text").toString().toStdString() == project)
                return true;
            for (QQuickItem* child : item->childItems())
                if (walk(child)) return true;
            return false;
        };
        return walk(root);
    }
    // What the relay printed for the agent once it was answered.
    static std::string answer(QProcess& relay) {
        EXPECT_TRUE(waitFor([&] { return relay.state() == QProcess::NotRunning; }));
        return relay.readAllStandardOutput().toStdString();
    }
    static std::string behavior(const std::string& printed) {
        const auto json = nlohmann::json::parse(printed, nullptr, false);
        if (json.is_discarded()) return "(" + printed + ")";
        return json["hookSpecificOutput"]["decision"].value("behavior", "");
    }

    static QQuickItem* find(QQuickItem* item, const QString& name) {
        if (item == nullptr) return nullptr;
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name)) return found;
        return nullptr;
    }

    QQuickItem* focused() const { return panel->activeFocusItem(); }
    // The stop the keyboard is at, named as the test reads it: the control's
    // name and, inside a card, "@" and the card's project.
    std::string stop() const {
        QQuickItem* item = focused();
        if (item == nullptr || item == panel->contentItem()) return "(none)";
        std::string name = item->objectName().toStdString();
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            if (up->property("requestId").isValid() && up->objectName() != "pendingCard") {
                if (QQuickItem* title = find(up, "cardTitle"))
                    name += "@" + title->property("text").toString().toStdString();
                break;
            }
        }
        return name;
    }
    // Tabs until the control named `name` has the keyboard (at most 40 stops).
    bool tabTo(const std::string& name) {
        for (int i = 0; i < 40 && stop() != name; ++i)
            QTest::keyClick(panel.get(), Qt::Key_Tab);
        return stop() == name;
    }
    // Every stop of one round of Tab, from the header's first button on.
    std::vector<std::string> round() {
        std::vector<std::string> stops;
        QTest::keyClick(panel.get(), Qt::Key_Tab);
        const std::string first = stop();
        do {
            stops.push_back(stop());
            QTest::keyClick(panel.get(), Qt::Key_Tab);
        } while (stop() != first && stops.size() < 60);
        const auto start = std::find(stops.begin(), stops.end(), "headerRefresh");
        if (start != stops.end()) std::rotate(stops.begin(), start, stops.end());
        return stops;
    }
    static QQuickItem* ring(QQuickItem* control) {
        for (QQuickItem* child : control->childItems())
            if (child->objectName() == "focusRing") return child;
        return nullptr;
    }

    // A session waiting for permission, whose last event came `later` seconds from now.
    AgentSession waiting(const std::string& id, int later = 0) const {
        AgentSession session(id, clock->now() + std::chrono::seconds(later));
        session.state = AgentState::waitingPermission;
        session.cwd = "/work/" + id;
        return session;
    }
    PendingRequest request(const std::string& session) const {
        return {UUID::random(), session, "Bash", "ls", clock->now(), clock->now() + std::chrono::seconds(60)};
    }
};

TEST_F(PanelKeyboard, ReturnPressesTheFocusedButtonElseAllowsTheFirstCard) {
    serve();
    open();

    // Block has the keyboard: Return blocks, through the relay, and the ring showed where it was.
    auto relay = ask("api", "cargo build --release");
    ASSERT_TRUE(tabTo("cardBlock@api"));
    QQuickItem* block = focused();
    ASSERT_NE(ring(block), nullptr);
    EXPECT_TRUE(ring(block)->isVisible());
    EXPECT_FALSE(ring(find(root, "cardAllow"))->isVisible());
    QTest::keyClick(panel.get(), Qt::Key_Return);
    EXPECT_EQ(behavior(answer(*relay)), "deny");

    // Enter on Leave to the terminal: the relay prints nothing, the agent asks in its terminal.
    relay = ask("web", "npm publish");
    ASSERT_TRUE(tabTo("cardLeave@web"));
    QTest::keyClick(panel.get(), Qt::Key_Enter);
    EXPECT_EQ(answer(*relay), "");

    // Block focused when the panel closed: opened again, nothing holds the
    // keyboard and Return is the first card's Allow.
    relay = ask("shop", "npm test");
    ASSERT_TRUE(tabTo("cardBlock@shop"));
    reopen();
    EXPECT_EQ(stop(), "(none)");
    QTest::keyClick(panel.get(), Qt::Key_Return);
    EXPECT_EQ(behavior(answer(*relay)), "allow");

    // Space presses the focused button, as it always did.
    relay = ask("docs", "make html");
    ASSERT_TRUE(tabTo("cardBlock@docs"));
    QTest::keyClick(panel.get(), Qt::Key_Space);
    EXPECT_EQ(behavior(answer(*relay)), "deny");
    EXPECT_EQ(store->stats().deniedFromBar, 2);
}

// Return where a control has the keyboard that is no button, or where text
// of a card does; and a held Return.
TEST_F(PanelKeyboard, ReturnElsewhereIsTheFirstCardsAllowOrNothing) {
    store->injectDemo({waiting("api"), waiting("web")}, {request("api"), request("web")}, DailyStats{});
    open();
    ASSERT_TRUE(waitFor([&] { return hasCard("api") && hasCard("web"); }));
    clock->advance(1.0);

    // The tab list keeps Return to itself: no request is answered from there.
    ASSERT_TRUE(tabTo("picker"));
    QTest::keyClick(panel.get(), Qt::Key_Return);
    EXPECT_EQ(store->pending().size(), 2u);

    // With the keyboard in a card's summary, Return is still the first card's Allow, whichever card it is.
    const auto summaries = [&] {
        std::vector<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == "cardSummary" && item->isVisible()) found.push_back(item);
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(root);
        std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return found;
    };
    auto clickIn = [&](QQuickItem* item) {
        QTest::mouseClick(panel.get(), Qt::LeftButton, {}, item->mapToScene({4, 4}).toPoint());
    };
    ASSERT_EQ(summaries().size(), 2u);
    QQuickItem* second = summaries()[1];
    clickIn(second);
    ASSERT_TRUE(second->hasActiveFocus());
    QTest::keyClick(panel.get(), Qt::Key_Return);
    ASSERT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(store->pending().front().sessionID, "web");
    ASSERT_TRUE(waitFor([&] { return !hasCard("api"); }));
    clock->advance(1.0);
    ASSERT_EQ(summaries().size(), 1u);
    clickIn(summaries()[0]);
    ASSERT_TRUE(summaries()[0]->hasActiveFocus());
    QTest::keyClick(panel.get(), Qt::Key_Return);
    EXPECT_TRUE(store->pending().empty());

    // A Return held down past the guard answers once: the card that comes up is left alone.
    reopen();
    store->injectDemo({waiting("web"), waiting("db")}, {request("web"), request("db")}, DailyStats{});
    ASSERT_TRUE(waitFor([&] { return hasCard("web") && hasCard("db"); }));
    clock->advance(1.0);
    QTest::simulateEvent(panel.get(), true, Qt::Key_Return, Qt::NoModifier, "\r", false);
    ASSERT_EQ(store->pending().size(), 1u);
    clock->advance(1.0);
    for (int i = 0; i < 3; ++i)
        QTest::simulateEvent(panel.get(), true, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QTest::simulateEvent(panel.get(), false, Qt::Key_Return, Qt::NoModifier, "\r", false);
    EXPECT_EQ(store->pending().size(), 1u);
}

// The Tab chain through the panel, stop by stop, in the order things show.
TEST_F(PanelKeyboard, TabGoesThroughWhatShowsInTheOrderItShows) {
    store->injectDemo({waiting("api")}, {request("api")}, DailyStats{});
    open();
    const std::vector<std::string> one = {"headerRefresh", "headerSettings",   "picker",
                                          "setupInstall",  "cardTerminal@api", "cardLeave@api",
                                          "cardBlock@api", "cardAllow@api",    "sessionRow_api",
                                          "footerFolder",  "footerQuit"};
    EXPECT_EQ(round(), one);

    // Three held requests, the hooks installed: the notice has gone from the chain.
    AgentSession working("web", clock->now());
    working.state = AgentState::working;
    store->injectDemo({waiting("api"), waiting("db", 2), working}, {request("api"), request("db")},
                      DailyStats{});
    store->setHooksInstalled(true);
    QTest::qWait(700);
    std::vector<std::string> three = {"headerRefresh", "headerSettings", "picker"};
    for (const char* card : {"api", "db"})
        for (const char* button : {"cardTerminal@", "cardLeave@", "cardBlock@", "cardAllow@"})
            three.push_back(button + std::string(card));
    // Rows as they show: waiting first, the latest first, then working.
    for (const char* row : {"sessionRow_db", "sessionRow_api", "sessionRow_web"})
        three.push_back(row);
    three.insert(three.end(), {"footerFolder", "footerQuit"});
    EXPECT_EQ(round(), three);

    // A row that moves up keeps its place in the chain by where it shows.
    AgentSession replying = working;
    replying.state = AgentState::waitingInput;
    store->injectDemo({waiting("api"), waiting("db", 2), replying}, {}, DailyStats{});
    QTest::qWait(700);
    std::vector<std::string> rows;
    for (const std::string& each : round())
        if (each.rfind("sessionRow_", 0) == 0) rows.push_back(each);
    std::vector<double> heights;
    for (const std::string& row : rows)
        heights.push_back(find(root, QString::fromStdString(row))->mapToScene({0, 0}).y());
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end())) << testing::PrintToString(rows);
    EXPECT_EQ(rows.size(), 3u);

    // The settings open: the tab's rows, the picker and the notices are out of the chain.
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_NE(shell, nullptr);
    shell->setShowSettings(true);
    QTest::qWait(700);
    const std::vector<std::string> settings = {
        "headerRefresh",
        "headerSettings",
        "waitPicker",
        "claudeButton",
        "codexButton",
        "switch_showIsland",
        "switch_islandUsageAlerts",
        "switch_notifyPermission",
        "switch_notifyInput",
        "switch_notifyDone",
        "switch_showUsage.claude",
        "switch_showUsage.codex",
        "switch_showUsage.cursor",
        "switch_showUsage.grok",
        "languagePicker",
        "testAlerts",
        "removeFinished",
        "footerFolder",
        "footerQuit",
    };
    EXPECT_EQ(round(), settings);
}

// What is not shown, or is on its way out, takes neither the keyboard nor keys.
TEST_F(PanelKeyboard, WhatGoesLeavesTheChainAtOnce) {
    store->injectDemo({waiting("api")}, {request("api")}, DailyStats{});
    open();
    clock->advance(1.0);

    // The notice goes the moment the install succeeds, before it has faded:
    // its button lets go of the keyboard and is out of the chain.
    ASSERT_TRUE(tabTo("setupInstall"));
    QQuickItem* install = focused();
    store->setHooksInstalled(true);
    EXPECT_FALSE(install->isEnabled());
    EXPECT_FALSE(install->hasActiveFocus());
    EXPECT_TRUE(waitFor([&] { return find(root, "setupInstall") == nullptr; }));
    for (const std::string& each : round())
        EXPECT_NE(each, "setupInstall");

    // A card whose request was answered elsewhere: its buttons at once.
    ASSERT_TRUE(tabTo("cardAllow@api"));
    QQuickItem* allow = focused();
    store->resolve(store->pending().front().id, SessionStore::Choice::block, JournalEntry::Source::island,
                   true);
    EXPECT_FALSE(allow->isEnabled());
    EXPECT_FALSE(allow->hasActiveFocus());
    for (const std::string& each : round())
        EXPECT_EQ(each.find("@api"), std::string::npos) << each;
}

// A notice whose spring has come down to nothing is gone, whatever height the
// column's layout (which rounds up to whole pixels) left it at.
TEST_F(PanelKeyboard, AGoneNoticeIsGoneAtAnyLaidOutHeight) {
    open();
    QQuickItem* slot = find(root, "setupNotice");
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->isVisible());
    store->setHooksInstalled(true);
    EXPECT_TRUE(waitFor([&] { return slot->implicitHeight() == 0 && slot->opacity() == 0; }));
    slot->setHeight(1);
    EXPECT_FALSE(slot->isVisible());
    EXPECT_EQ(find(root, "setupInstall"), nullptr);
}

// The ring is the keyboard's: a click focuses nothing and draws none; Tab
// draws it, in the accent colour of the scheme shown.
TEST_F(PanelKeyboard, TheRingShowsTheKeyboardOnlyInTheAccentColour) {
    store->injectDemo({waiting("api")}, {request("api")}, DailyStats{});
    open();
    QQuickItem* settings = find(root, "headerSettings");
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, settings->mapToScene({14, 14}).toPoint());
    EXPECT_EQ(stop(), "(none)");
    EXPECT_FALSE(ring(settings)->isVisible());
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, settings->mapToScene({14, 14}).toPoint());
    QTest::qWait(500);

    for (const bool dark : {false, true}) {
        scheme.setPreference(dark ? ColorScheme::Preference::dark : ColorScheme::Preference::light);
        ASSERT_TRUE(tabTo("cardBlock@api"));
        QQuickItem* shown = ring(focused());
        ASSERT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->property("border").value<QObject*>()->property("color").value<QColor>(),
                  Theme::colors(dark).blue);
        // It lies outside the button, with a pixel between them.
        EXPECT_LT(shown->x(), -2);
        ASSERT_TRUE(tabTo("sessionRow_api"));
        EXPECT_TRUE(ring(focused())->isVisible());
        EXPECT_FALSE(shown->isVisible());
    }
}

// A control reached by Tab in a part that scrolls is brought into view.
TEST_F(PanelKeyboard, TheControlTabReachesIsScrolledIntoView) {
    open();
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_NE(shell, nullptr);
    root->setProperty("maximumHeight", 480);
    shell->setShowSettings(true);
    QTest::qWait(700);
    QQuickItem* scroller = find(root, "contentScroller");
    ASSERT_TRUE(scroller->property("interactive").toBool());
    for (const char* name : {"languagePicker", "waitPicker"}) {
        ASSERT_TRUE(tabTo(name));
        QQuickItem* control = focused();
        const double top = control->mapToItem(scroller, {0, 0}).y();
        EXPECT_GE(top, 0) << name;
        EXPECT_LE(top + control->height(), scroller->height()) << name;
    }
}

// A picker's menu opened and closed from the keyboard gives the keyboard back
// to the picker, ring and all, so Tab goes on from there.
TEST_F(PanelKeyboard, APickersMenuGivesTheKeyboardBack) {
    open();
    auto* shell = qobject_cast<MenuContentViewModel*>(root->property("shell").value<QObject*>());
    ASSERT_NE(shell, nullptr);
    shell->setShowSettings(true);
    QTest::qWait(700);
    ASSERT_TRUE(tabTo("waitPicker"));
    QQuickItem* picker = focused();
    QTest::keyClick(panel.get(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() != panel.get(); }));
    QWindow* menu = QGuiApplication::focusWindow();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == panel.get(); }));
    EXPECT_EQ(focused(), picker);
    ASSERT_NE(ring(picker), nullptr);
    EXPECT_TRUE(ring(picker)->isVisible());
}

} // namespace
} // namespace quillmet
