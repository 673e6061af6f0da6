#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <QQmlContext>

#include <QCoreApplication>

#include "AppModel.h"
#include "L10n.h"
#include "PanelHeader.h"
#include "PanelHeaderModel.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "platform/ManualClock.h"
#include "platform/NotificationsMemory.h"

namespace quillmet {
namespace {

using test::QuickScene;
using test::TempDir;
using namespace std::chrono_literals;
using Date = HeaderView::Date;

TEST(HeaderText, StatusLineTable) {
    const Date now(1'773'500'000s);
    struct Case {
        bool hooks;
        bool stopped;
        size_t sessions;
        std::optional<Date> lastEvent;
        const char* english;
        const char* french;
    };
    const Case cases[] = {
        {false, false, 3, now - 2s, "Claude Code not connected", "Claude Code non connecté"},
        {false, true, 0, std::nullopt, "Claude Code not connected", "Claude Code non connecté"},
        {true, false, 0, std::nullopt, "No sessions · listening", "Aucune session · en écoute"},
        {true, false, 1, now - 2s, "1 session · just now", "1 session · à l'instant"},
        {true, false, 2, now - 180s, "2 sessions · 3 min ago", "2 sessions · il y a 3 min"},
        {true, false, 0, now - 7s, "No sessions · 7s ago", "Aucune session · il y a 7 s"},
        // A stopped server neither listens nor hears: the count stays, the activity goes.
        {true, true, 0, std::nullopt, "No sessions · server stopped", "Aucune session · serveur arrêté"},
        {true, true, 2, now - 180s, "2 sessions · server stopped", "2 sessions · serveur arrêté"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeaderView::subtitle(c.hooks, c.stopped, c.sessions, c.lastEvent, now), c.english);
        L10n::setEnglishForTesting(false);
        EXPECT_EQ(HeaderView::subtitle(c.hooks, c.stopped, c.sessions, c.lastEvent, now), c.french);
        L10n::setEnglishForTesting(true);
    }
}

TEST(HeaderText, OnlyClaudeCodeAndTheServerMakeItGreen) {
    // Both conditions are needed: installed hooks and no server error. Losing either one turns it
    // off.
    EXPECT_TRUE(HeaderView::connected(true, std::nullopt));
    EXPECT_FALSE(HeaderView::connected(true, std::string("Port 47823 indisponible : in use")));
    EXPECT_FALSE(HeaderView::connected(false, std::nullopt));
}

TEST(HeaderText, SettingsButtonFollowsThePane) {
    // The flag says whether the settings are open. Symbol and help text must change together,
    // since the button shows just the symbol.
    EXPECT_EQ(HeaderView::settingsSymbol(false), "gearshape");
    EXPECT_EQ(HeaderView::settingsHelp(false), "Settings");
    EXPECT_EQ(HeaderView::settingsSymbol(true), "xmark");
    EXPECT_EQ(HeaderView::settingsHelp(true), "Close settings");
}

TEST(FooterText, TheApplicationsVersionIsTheProjects) {
    // The compile definition the application sets its version from.
    std::ifstream project(std::string(QUILLMET_SOURCE_DIR) + "/CMakeLists.txt");
    // Reads the build file as a whole. If it cannot be opened the text is empty, and the ASSERT on
    // the search below reports it.
    const std::string text((std::istreambuf_iterator<char>(project)), std::istreambuf_iterator<char>());
    std::smatch found;
    // An ASSERT, because the captured version is used right after it.
    ASSERT_TRUE(std::regex_search(text, found, std::regex(R"(project\(Quillmet VERSION ([0-9.]+))")));
    EXPECT_EQ(found[1].str(), QUILLMET_VERSION);
    // An empty bundle has no version entry, so the compiled-in version is the one shown.
    EXPECT_EQ(FooterView::nameLine(FooterView::version(Updater::Bundle{}, QUILLMET_VERSION)),
              "Quillmet " + found[1].str());
}

TEST(FooterText, VersionAndQuitWording) {
    Updater::Bundle bundle;
    EXPECT_EQ(FooterView::version(bundle, ""), "dev");
    EXPECT_EQ(FooterView::version(bundle, "0.1.0"), "0.1.0");
    bundle.info[FooterView::versionKey] = "2.3.1";
    // The bundle's own entry wins over the version passed in.
    EXPECT_EQ(FooterView::version(bundle, "0.1.0"), "2.3.1");
    EXPECT_EQ(FooterView::nameLine("dev"), "Quillmet dev");
    // No platform nouns of another desktop.
    EXPECT_EQ(FooterView::quitHelp(), "Quit Quillmet (Ctrl+Q)");
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(FooterView::quitHelp(), "Quitter Quillmet (Ctrl+Q)");
    EXPECT_EQ(FooterView::folderHelp(), "Ouvrir ~/.quillmet");
    L10n::setEnglishForTesting(true);
}

// ------------------------------------------------------------------ with an app model

class PanelHeader : public ::testing::Test {
protected:
    // The model is declared last and so destroyed first, while the folder, clock and defaults it
    // uses are still there.
    TempDir home;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        AppModel::Environment environment;
        // Hooks are installed below this folder, so the tests write to a temporary .claude and not
        // to the user's own.
        environment.home = home.path();
        // By socket convention port 0 asks the system for any free port, so a test does not depend
        // on a particular one.
        environment.port = 0;
        environment.session.clock = clock;
        environment.session.defaults = defaults;
        environment.session.journalPath = home / "journal.jsonl";
        environment.session.processHasEnded = [](int32_t) { return false; };
        environment.usage.clock = clock;
        environment.usage.defaults = defaults;
        // Each fetch fails at once, so no usage is loaded from outside during the tests.
        environment.usage.fetch = [](UsageProvider) -> UsageSnapshot { throw UsageError::unreadable(); };
        environment.usage.cursorInstalled = [] { return false; };
        environment.notifications = std::make_shared<MemoryNotifications>();
        environment.focus = [](const AgentSession&) {};
        model = std::make_unique<AppModel>(std::move(environment));
    }
    // Runs after a failed ASSERT as well, so a test that left the language on French does not
    // affect the next one.
    void TearDown() override { L10n::setEnglishForTesting(true); }

    SessionStore& store() { return model->store(); }

    // Feeds an event to the store directly, without the server. The last folder of cwd equals the
    // session id, and the reply's text is dropped because no test looks at it.
    void send(const std::string& name, const std::string& id) {
        store().handle(HookEvent(name, {{"session_id", id}, {"cwd", "/work/" + id}}),
                       std::make_shared<HookReply>([](std::string) {}));
    }
};

TEST_F(PanelHeader, StatusLineFollowsTheStoreAndTheClock) {
    HeaderModel header;
    header.setStore(&store());
    EXPECT_FALSE(header.connected());
    EXPECT_EQ(header.subtitle(), "Claude Code not connected");

    store().setHooksInstalled(true);
    EXPECT_TRUE(header.connected());
    EXPECT_EQ(header.subtitle(), "No sessions · listening");

    send("SessionStart", "quillmet");
    EXPECT_EQ(header.subtitle(), "1 session · just now");
    // Nothing in the store changes, yet the relative time moves on.
    clock->advance(6.0);
    header.tick();
    EXPECT_EQ(header.subtitle(), "1 session · 6s ago");

    // The server stops: the line says so at once, and says so still as time goes by.
    store().setServerError(std::string("Port 47823 indisponible : Address in use"));
    EXPECT_FALSE(header.connected());
    EXPECT_EQ(header.subtitle(), "1 session · server stopped");
    clock->advance(6.0);
    header.tick();
    EXPECT_EQ(header.subtitle(), "1 session · server stopped");
}

TEST_F(PanelHeader, SetupNoticeShowsTheInstallError) {
    SetupNoticeModel notice;
    notice.setModel(model.get());
    EXPECT_EQ(notice.installError(), "");
    // Claude Code's settings cannot be written: the folder is a file.
    test::writeFile(home / ".claude", "not a folder");
    notice.install();
    EXPECT_FALSE(store().hooksInstalled());
    EXPECT_FALSE(notice.installError().isEmpty());

    // With the file out of the way, the second attempt can succeed. It must also clear the message
    // left by the first one.
    std::filesystem::remove(home / ".claude");
    notice.install();
    EXPECT_TRUE(store().hooksInstalled());
    EXPECT_EQ(notice.installError(), "");
}

TEST_F(PanelHeader, FooterOpensTheSupportFolderAndQuits) {
    FooterModel footer;
    footer.setModel(model.get());
    EXPECT_FALSE(footer.canCheckForUpdates());
    std::vector<QUrl> opened;
    // Collects the addresses instead of opening a file manager.
    footer.setDesktop([&opened](const QUrl& url) { opened.push_back(url); });
    footer.setSupportFolder(home / ".quillmet");
    // A missing folder is refused and nothing is sent to the desktop; the single entry checked
    // below proves that.
    EXPECT_FALSE(footer.openSupportFolder()); // not prepared yet
    std::filesystem::create_directories(home / ".quillmet");
    EXPECT_TRUE(footer.openSupportFolder());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString((home / ".quillmet").string())));

    int quits = 0;
    // Counts the request in place of ending the test process.
    footer.setQuit([&quits] { ++quits; });
    footer.quit();
    EXPECT_EQ(quits, 1);
}

// ------------------------------------------------------------------ QML views

QByteArray panelTop(const QByteArray& headerExtras = {}) {
    // Builds the top and bottom of the panel as one QML document. The names sessions, usageStore
    // and appModel in it have to be context properties of the engine. The extra text goes inside
    // the braces of HeaderView, so a test can set properties or add handlers there.
    return "import QtQuick\nimport QtQuick.Layouts\nimport Quillmet.Views\n"
           "ColumnLayout {\n  x: 12; y: 12; width: 360; spacing: 12\n"
           "  GlassTile { padding: 12; cornerRadius: 24\n"
           "    HeaderView { objectName: \"header\"; store: sessions; usage: usageStore; " +
           headerExtras +
           " }\n  }\n"
           "  Notice { objectName: \"notice\"; icon: \"exclamationmark.triangle.fill\"; tint: "
           "Theme.colors(true).red;"
           " text: \"Local server stopped. Port 47823 indisponible : Address already in use\" }\n"
           "  SetupNotice { objectName: \"setup\"; model: appModel }\n"
           "  GlassTile { padding: 8; cornerRadius: 24\n"
           "    FooterView { objectName: \"footer\"; model: appModel; Layout.leftMargin: 8; "
           "Layout.rightMargin: 8;"
           " Layout.topMargin: 12 }\n  }\n}\n";
}

TEST_F(PanelHeader, HeaderNoticesAndFooterRender) {
    send("SessionStart", "quillmet");
    send("SessionStart", "api");
    // 185 s is 3 min and 5 s, and the status line gives whole minutes: "3 min ago".
    clock->advance(185.0);
    test::writeFile(home / ".claude", "not a folder");
    model->installHooks(); // fails: the setup notice shows why

    // Local to the test, so the scene is gone before the fixture's model, which its items are
    // bound to.
    QuickScene view;
    view.engine().rootContext()->setContextProperty("sessions", &store());
    view.engine().rootContext()->setContextProperty("usageStore", &model->usage());
    view.engine().rootContext()->setContextProperty("appModel", model.get());
    QQuickItem* root = view.load(panelTop(), {384, 420}, QColor(30, 30, 32));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();

    // Two sessions are known already, but the failed install leaves the hooks missing, and that is
    // reported first.
    EXPECT_EQ(view.find("headerSubtitle")->property("text").toString(), "Claude Code not connected");
    EXPECT_TRUE(view.find("setupError")->isVisible());
    // Compares only the 9 characters of the name and its space, since the version after it
    // changes.
    EXPECT_EQ(view.find("footerVersion")->property("text").toString().left(9), "Quillmet ");
    EXPECT_FALSE(view.find("footerUpdate")->isVisible());
    EXPECT_EQ(view.find("headerSettings")->property("systemImage").toString(), "gearshape");
    view.save(view.grab(), "panel-header-notices-footer");

    // Connected: the line counts the sessions and the dot turns green.
    std::filesystem::remove(home / ".claude");
    model->installHooks();
    // The same two sessions, now counted. Installing the hooks is not an event, so the age is
    // still measured from the last SessionStart.
    EXPECT_EQ(view.find("headerSubtitle")->property("text").toString(), "2 sessions · 3 min ago");
    EXPECT_FALSE(view.find("setupError")->isVisible());
    const QColor dot = view.find("headerDot")->property("color").value<QColor>();
    // Compares two channels instead of an exact colour, so a change of shade in the theme does not
    // break the test.
    EXPECT_GT(dot.green(), dot.red());
    view.save(view.grab(), "panel-header-connected");
}

TEST_F(PanelHeader, SettingsButtonAsksThePanel) {
    QuickScene view;
    view.engine().rootContext()->setContextProperty("sessions", &store());
    view.engine().rootContext()->setContextProperty("usageStore", &model->usage());
    view.engine().rootContext()->setContextProperty("appModel", model.get());
    QQuickItem* root =
        view.load(panelTop("showSettings: true; property int asked: 0; onToggleSettings: asked++"),
                  {384, 420}, QColor(30, 30, 32));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    QQuickItem* button = view.find("headerSettings");
    EXPECT_EQ(button->property("systemImage").toString(), "xmark");
    EXPECT_EQ(button->property("help").toString(), "Close settings");
    // Emits the button's signal directly, so the test needs neither a mouse position nor a
    // finished layout.
    QMetaObject::invokeMethod(button, "clicked");
    // The header passes the click on as one request; the panel that owns the settings flag decides
    // what to do with it.
    EXPECT_EQ(view.find("header")->property("asked").toInt(), 1);
}

TEST_F(PanelHeader, AppMarkGeometry) {
    QuickScene view;
    QQuickItem* root = view.load("import QtQuick\nimport Quillmet.Views\n"
                                 "Item { width: 120; height: 80\n"
                                 "  AppMark { objectName: \"mark\"; x: 10; y: 10; size: 32 }\n"
                                 "  AppMark { x: 56; y: 10; size: 56 }\n}\n",
                                 {120, 80}, QColor(236, 236, 236));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    QQuickItem* mark = view.find("mark");
    // Radius and glyph scale with the size: at 32 the radius is 0.27 x 32 = 8.64 and the glyph 0.6
    // x 32 = 19.2. Both are looked up below the named mark, as the scene holds a second, larger
    // one.
    EXPECT_DOUBLE_EQ(mark->findChild<QQuickItem*>("markTile")->property("radius").toDouble(), 8.64);
    EXPECT_DOUBLE_EQ(mark->findChild<QQuickItem*>("markGlyph")->width(), 19.2);
    view.save(view.grab(), "app-mark");
}

} // namespace
} // namespace quillmet
