#include <gtest/gtest.h>

#include <QQmlContext>

#include <QTest>

#include <atomic>

#include "AppModel.h"
#include "L10n.h"
#include "QuickScene.h"
#include "SettingsPane.h"
#include "SettingsPaneModel.h"
#include "TempDir.h"
#include "platform/ManualClock.h"
#include "platform/NotificationsMemory.h"

namespace quillmet {
namespace {

using test::QuickScene;
using test::TempDir;

TEST(SettingsText, WaitChoiceOfTheStoredNumber) {
    struct Case {
        std::optional<double> stored;
        std::optional<size_t> index;
    };
    // With nothing stored the picker shows index 2, the same as a stored 60. A number that is not
    // among the choices, such as 45 or 0, gives no index instead of the nearest choice.
    for (const Case& c :
         {Case{std::nullopt, 2}, Case{15, 0}, Case{30, 1}, Case{60, 2}, Case{120, 3}, Case{300, 4},
          Case{45, std::nullopt}, Case{0, std::nullopt}, Case{-5, std::nullopt}}) {
        // The message prints -1 for the case with no stored number, since an empty optional has no
        // value to print.
        EXPECT_EQ(SettingsView::waitIndex(c.stored), c.index) << c.stored.value_or(-1);
    }
    EXPECT_EQ(SettingsView::waitChoices()[2].label, "1 min");
    EXPECT_EQ(SettingsView::waitText(45), "45 s");
    EXPECT_EQ(SettingsView::waitText(12.5), "12.5 s");
}

TEST(SettingsText, RelaunchHintTable) {
    struct Case {
        const char* stored;
        bool english;
        bool hint;
    };
    // "system" gives no hint in either process language, and a stored "fr" or "en" gives one only
    // when the process runs in the other language. An unknown code such as "de" or an empty string
    // matches neither, so it hints even in an English process.
    for (const Case& c : {Case{"system", false, false}, Case{"system", true, false}, Case{"fr", false, false},
                          Case{"en", false, true}, Case{"en", true, false}, Case{"fr", true, true},
                          Case{"de", false, true}, Case{"de", true, true}, Case{"", true, true}}) {
        EXPECT_EQ(SettingsView::relaunchHint(c.stored, c.english), c.hint) << c.stored << " " << c.english;
    }
    EXPECT_EQ(SettingsView::languageIndex(std::nullopt), 0u);
    // Index 0 stands for nothing stored. An unknown code has no index at all, so it is not
    // mistaken for the system choice.
    EXPECT_EQ(SettingsView::languageIndex(std::string("en")), 2u);
    EXPECT_EQ(SettingsView::languageIndex(std::string("de")), std::nullopt);
}

TEST(SettingsText, SwitchDefaults) {
    // The argument becomes the fallback of the Cursor switch at index 2: true here, false when the
    // call below passes false.
    const auto usage = SettingsView::usageSwitches(true);
    // An assertion that stops the test, because the lines below index up to usage[3].
    ASSERT_EQ(usage.size(), 4u);
    EXPECT_EQ(usage[2].key, "showUsage.cursor");
    EXPECT_TRUE(usage[2].fallback);
    EXPECT_FALSE(SettingsView::usageSwitches(false)[2].fallback);
    EXPECT_EQ(usage[3].key, "showUsage.grok");
    EXPECT_FALSE(usage[3].fallback);
    // Usage switches ask for a new fetch when they change; notification switches, checked next, do
    // not.
    for (const auto& item : usage)
        EXPECT_TRUE(item.refreshesUsage) << item.key;
    for (const auto& item : SettingsView::notificationSwitches()) {
        EXPECT_TRUE(item.fallback) << item.key;
        EXPECT_FALSE(item.refreshesUsage) << item.key;
    }
    EXPECT_EQ(SettingsView::connectionTitle("Codex", false), "Codex not connected");
    // The language override is shared by the whole process. It is set back to English at the end
    // of this test, or later tests in the same run would compare English texts with French ones.
    L10n::setEnglishForTesting(false);
    EXPECT_EQ(SettingsView::connectionTitle("Claude Code", true), "Claude Code connecté");
    EXPECT_EQ(SettingsView::connectionButton(false), "Installer");
    EXPECT_EQ(SettingsView::usageSwitches(false)[2].title, "Cursor · dont Grok Bot");
    L10n::setEnglishForTesting(true);
}

// ------------------------------------------------------------------ with an app model

class Settings : public ::testing::Test {
protected:
    // Declared first, so the folder outlives the other members, which are destroyed in reverse
    // order.
    TempDir home;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    // Atomic, so that increments and reads may come from different threads, and shared, so that
    // the fetch function can keep the counter alive by itself.
    std::shared_ptr<std::atomic<int>> fetches = std::make_shared<std::atomic<int>>(0);
    // Read through the fixture at each call of the environment's cursorInstalled function, so a
    // test can change the answer after the model is built.
    bool cursorInstalled = true;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SettingsModel> settings;

    void SetUp() override {
        AppModel::Environment environment;
        environment.home = home.path();
        environment.port = 0;
        environment.session.clock = clock;
        environment.session.defaults = defaults;
        environment.session.journalPath = home / "journal.jsonl";
        // No process counts as ended, so the sessions of a test do not depend on which process
        // numbers exist on the machine.
        environment.session.processHasEnded = [](int32_t) { return false; };
        environment.usage.clock = clock;
        environment.usage.defaults = defaults;
        // A copy of the shared pointer for the lambda to capture, which then needs nothing from
        // the fixture to count.
        auto counter = fetches;
        // The count goes up before the throw, so a fetch that fails is still counted. No test here
        // gets a usage snapshot or reaches a provider.
        environment.usage.fetch = [counter](UsageProvider) -> UsageSnapshot {
            ++*counter;
            throw UsageError::unreadable();
        };
        // Captures the fixture itself, which therefore has to outlive the model; TearDown releases
        // the model while the fixture still exists.
        environment.usage.cursorInstalled = [this] { return cursorInstalled; };
        environment.notifications = std::make_shared<MemoryNotifications>();
        environment.focus = [](const AgentSession&) {};
        model = std::make_unique<AppModel>(std::move(environment));
        settings = std::make_unique<SettingsModel>();
        // The three setters take plain pointers into the model, which the fixture goes on owning.
        settings->setModel(model.get());
        settings->setStore(&model->store());
        settings->setUsage(&model->usage());
    }
    // The order matters: the pane goes first because it points into the model, then running
    // fetches get time to end, and only then is the model destroyed. The last line undoes any
    // language override left by a test.
    void TearDown() override {
        settings.reset();
        waitForFetches();
        model.reset();
        L10n::setEnglishForTesting(true);
    }

    void waitForFetches() {
        // Measured on the real steady clock, because the fixture's ManualClock is a test clock and
        // cannot bound a real wait. After ten seconds the loop gives up without a failure of its
        // own, and the checks that follow have to notice.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // qWait runs the event loop between looks, so results delivered through it can arrive; a
        // plain sleep would hold them back.
        while (model && !model->usage().refreshing().empty() && std::chrono::steady_clock::now() < limit)
            QTest::qWait(5);
    }

    // Returns the stored keys in the order of this list, not in the order they were written. A key
    // missing from the list goes unnoticed, so a new setting of the pane has to be added here.
    std::vector<QString> storedKeys() const {
        std::vector<QString> keys;
        for (const char* key : {"waitSeconds", "notifyPermission", "notifyInput", "notifyDone", "showIsland",
                                "islandUsageAlerts", "showUsage.claude", "showUsage.codex",
                                "showUsage.cursor", "showUsage.grok", "appLanguage"}) {
            if (defaults->contains(key)) keys.push_back(key);
        }
        return keys;
    }
};

// Showing a fallback must not store it: after every value has been read, the defaults still hold
// none of the listed keys and no fetch has run.
TEST_F(Settings, ShowsTheDefaultsAndWritesNothing) {
    EXPECT_EQ(settings->waitIndex(), 2);
    EXPECT_EQ(settings->waitText(), "1 min");
    for (const char* key : {"showIsland", "islandUsageAlerts", "notifyPermission", "notifyInput",
                            "notifyDone", "showUsage.claude", "showUsage.codex", "showUsage.cursor"})
        EXPECT_TRUE(settings->switchValue(key)) << key;
    EXPECT_FALSE(settings->switchValue("showUsage.grok"));
    EXPECT_EQ(settings->languageIndex(), 0);
    EXPECT_EQ(settings->languageText(), "System");
    EXPECT_FALSE(settings->relaunchHint());
    EXPECT_TRUE(storedKeys().empty());
    EXPECT_EQ(*fetches, 0);
}

TEST_F(Settings, CursorDefaultIsDecidedWhenThePaneIsBuilt) {
    // Set before the pane below gets its usage store. The fixture's own pane was built while the
    // answer was still true, so the test needs a second one.
    cursorInstalled = false;
    SettingsModel pane;
    pane.setStore(&model->store());
    pane.setUsage(&model->usage());
    EXPECT_FALSE(pane.switchValue("showUsage.cursor"));
    cursorInstalled = true; // the editor appears while the pane is open
    // Still false: the answer taken when the pane was set up is kept, so the switch does not flip
    // under the person using it.
    EXPECT_FALSE(pane.switchValue("showUsage.cursor"));
}

TEST_F(Settings, EachControlWritesItsKeyAtOnce) {
    settings->setSwitch("notifyDone", false);
    EXPECT_EQ(defaults->boolValue("notifyDone"), false);
    EXPECT_FALSE(settings->switchValue("notifyDone"));
    settings->chooseWait(0);
    EXPECT_EQ(defaults->numberValue("waitSeconds"), 15.0);
    EXPECT_EQ(settings->waitText(), "15 s");
    settings->chooseLanguage(2);
    EXPECT_EQ(defaults->stringValue("appLanguage"), QString("en"));
    // notifyDone was written first, yet waitSeconds leads, because storedKeys follows its own
    // list. The equality also shows that no other listed key was written along the way.
    EXPECT_EQ(storedKeys(), (std::vector<QString>{"waitSeconds", "notifyDone", "appLanguage"}));
    // The notification switches and the pickers fetch nothing.
    EXPECT_EQ(*fetches, 0);
    // An unknown key is no setting of the pane.
    settings->setSwitch("dailyStats", true);
    EXPECT_FALSE(defaults->contains("dailyStats"));
}

TEST_F(Settings, ProviderSwitchesFetchUsageOncePerChange) {
    settings->setSwitch("showUsage.grok", true);
    waitForFetches();
    // Taken after the wait, so fetches started by the first change are already in this number and
    // cannot pass for those of the second.
    const int afterFirst = *fetches;
    // The fetch function is called with one provider at a time, so the exact total depends on
    // which are enabled. The test asks for at least one call here and for a higher count after the
    // next change.
    EXPECT_GE(afterFirst, 1);
    EXPECT_EQ(defaults->boolValue("showUsage.grok"), true);
    const auto enabled = model->usage().enabledProviders();
    EXPECT_NE(std::find(enabled.begin(), enabled.end(), UsageProvider::grok), enabled.end());

    settings->setSwitch("showUsage.claude", false);
    waitForFetches();
    EXPECT_GT(*fetches, afterFirst);
}

TEST_F(Settings, AStrayWaitStaysUntilAChoiceIsPicked) {
    // Stored directly, since the pane only offers its fixed choices.
    defaults->setValue("waitSeconds", 45);
    // Writing another setting must leave the 45 alone instead of rounding it to a choice.
    settings->setSwitch("notifyInput", false);
    // In the model -1 stands for the missing index that SettingsView::waitIndex gives for 45.
    EXPECT_EQ(settings->waitIndex(), -1);
    EXPECT_EQ(settings->waitText(), "45 s");
    EXPECT_EQ(defaults->numberValue("waitSeconds"), 45.0);
    settings->chooseWait(4);
    EXPECT_EQ(defaults->numberValue("waitSeconds"), 300.0);
}

TEST_F(Settings, RelaunchHintFollowsTheStoredLanguage) {
    // The test process runs in English.
    settings->chooseLanguage(1); // Français
    EXPECT_TRUE(settings->relaunchHint());
    settings->chooseLanguage(2); // English
    EXPECT_FALSE(settings->relaunchHint());
    settings->chooseLanguage(0); // System
    EXPECT_FALSE(settings->relaunchHint());
    // Written behind the pane's back: the hint and the index follow the stored value, not the last
    // choice made through the pane.
    defaults->setValue("appLanguage", "de");
    EXPECT_TRUE(settings->relaunchHint());
    EXPECT_EQ(settings->languageIndex(), -1);
}

TEST_F(Settings, ConnectionRowsInstallAndRemove) {
    EXPECT_EQ(settings->codexTitle(), "Codex not connected");
    EXPECT_EQ(settings->codexButton(), "Install");
    settings->toggleCodex();
    EXPECT_TRUE(settings->codexInstalled());
    EXPECT_EQ(settings->codexTitle(), "Codex connected");
    EXPECT_EQ(settings->codexButton(), "Remove");
    // The toggle does real work on disk, which is why the environment's home is a temporary
    // folder.
    EXPECT_TRUE(std::filesystem::exists(home / ".codex/hooks.json"));
    settings->toggleCodex();
    EXPECT_FALSE(settings->codexInstalled());

    // A failed install is shown here too, where the person acted.
    test::writeFile(home / ".claude", "not a folder");
    // A plain file now stands where the .claude folder belongs, so the install fails: the row
    // stays not installed and the error text is filled.
    settings->toggleClaude();
    EXPECT_FALSE(settings->claudeInstalled());
    EXPECT_FALSE(settings->installError().isEmpty());
    std::filesystem::remove(home / ".claude");
    // With the file gone the same button succeeds, and the success also clears the earlier error.
    settings->toggleClaude();
    EXPECT_TRUE(settings->claudeInstalled());
    EXPECT_EQ(settings->installError(), "");
    EXPECT_EQ(settings->claudeTitle(), "Claude Code connected");
}

TEST_F(Settings, MaintenanceActions) {
    EXPECT_FALSE(settings->hasSessions());
    // A session start event is enough to put a session in the store; the reply callback ignores
    // its text, as nobody waits for an answer here.
    model->store().handle(HookEvent("SessionStart", {{"session_id", "a"}, {"cwd", "/work/a"}}),
                          std::make_shared<HookReply>([](std::string) {}));
    EXPECT_TRUE(settings->hasSessions());
    settings->removeFinished(); // the session is idle
    EXPECT_FALSE(settings->hasSessions());

    settings->testAlerts();
    EXPECT_EQ(model->usage().alerts().size(), 3u);
}

// ------------------------------------------------------------------ QML view

void clickCentre(QQuickItem* item) {
    // Mouse events take window coordinates, so the item's own centre is mapped to the scene first.
    // The item must not be null and must already be in a window.
    const QPointF centre = item->mapToScene({item->width() / 2, item->height() / 2});
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

// A shown item whose text is `text`, such as a menu's item in the window's overlay.
QQuickItem* itemWithText(QQuickItem* item, const QString& text) {
    // A hidden item ends the search for its whole subtree, so entries of a closed menu are not
    // found.
    if (!item || !item->isVisible()) return nullptr;
    // A button's label is an item with the same text, so the class check makes sure that the
    // button itself is returned. Checking by class name avoids Qt's private headers.
    if (item->property("text").toString() == text && item->inherits("QQuickAbstractButton")) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemWithText(child, text)) return found;
    }
    return nullptr;
}

TEST_F(Settings, PaneRendersAndItsSwitchWrites) {
    settings->toggleCodex();
    test::writeFile(home / ".claude", "not a folder");
    model->installHooks();
    defaults->setValue("appLanguage", "fr");
    QuickScene view;
    view.engine().rootContext()->setContextProperty("appModel", model.get());
    view.engine().rootContext()->setContextProperty("sessions", &model->store());
    view.engine().rootContext()->setContextProperty("usageStore", &model->usage());
    QQuickItem* root = view.load("import QtQuick\nimport QtQuick.Layouts\nimport Quillmet.Views\n"
                                 "Item { width: 376; height: 900\n"
                                 "  GlassTile { x: 8; y: 8; width: 360; padding: 8; cornerRadius: 24\n"
                                 "    SettingsView { objectName: \"pane\"; model: appModel; store: sessions; "
                                 "usage: usageStore; Layout.fillWidth: true; Layout.margins: 8 }\n  }\n}\n",
                                 {376, 900}, QColor(30, 30, 32));
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
    EXPECT_TRUE(view.find("codexHint")->isVisible());
    EXPECT_TRUE(view.find("settingsInstallError")->isVisible());
    EXPECT_TRUE(view.find("relaunchHint")->isVisible());
    EXPECT_FALSE(view.find("removeFinished")->isVisible());
    QQuickItem* grok = view.find("switch_showUsage.grok");
    ASSERT_TRUE(grok);
    EXPECT_FALSE(grok->property("checked").toBool());
    view.save(view.grab(), "settings-pane");

    QQuickItem* island = view.find("switch_showIsland");
    ASSERT_TRUE(island);
    EXPECT_TRUE(island->property("checked").toBool());
    const QPointF centre = island->mapToScene({island->width() / 2, island->height() / 2});
    QTest::mouseClick(island->window(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(defaults->boolValue("showIsland"), false);
    EXPECT_FALSE(island->property("checked").toBool());
    // The switch follows the pane's stored value again after the click.
    auto* paneModel = root->findChild<SettingsModel*>("settingsModel");
    ASSERT_TRUE(paneModel);
    paneModel->setSwitch("showIsland", true);
    QTest::qWait(20);
    EXPECT_TRUE(island->property("checked").toBool());

    // The wait picker's menu, in a window of its own under the picker, writes
    // the chosen delay.
    QQuickItem* picker = view.find("waitPicker");
    clickCentre(picker);
    PopupWindow* menu = view.popup(PopupWindow::Menu);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->position(), picker->mapToGlobal({0, picker->height() + 2}).toPoint());
    QQuickItem* twoMinutes = itemWithText(menu->contentItem(), "2 min");
    ASSERT_TRUE(twoMinutes);
    view.save(menu->grabWindow(), "settings-pane-wait-menu");
    clickCentre(twoMinutes);
    EXPECT_EQ(defaults->numberValue("waitSeconds"), 120.0);
    QTest::qWait(300);
    EXPECT_EQ(view.find("waitPicker")->property("displayText").toString(), "2 min");
}

} // namespace
} // namespace quillmet
