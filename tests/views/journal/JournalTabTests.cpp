#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <QFontMetricsF>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTest>

#include <unicode/timezone.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "JournalView.h"
#include "JournalViewModel.h"
#include "L10n.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "platform/ManualClock.h"
#include "platform/UserDefaults.h"

namespace quillmet::test {
namespace {

using namespace std::chrono;
using Kind = JournalEntry::Kind;
using Decision = JournalEntry::Decision;
using Source = JournalEntry::Source;

// A session store on a manual clock (Wednesday 15 January 2025, 14:07 in Paris),
// memory-only defaults and a journal in a temporary folder, shown in the
// panel's content tile (360 pt wide, padded 8) on the dark scheme.
class JournalTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // createDefault returns a copy that the caller owns. It is kept so that TearDown can give
        // the process its former zone back.
        previousZone.reset(icu::TimeZone::createDefault());
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Paris"));
        // The time point is in UTC. Paris is one hour ahead in January, so 13:07 here reads as
        // 14:07 on the tab.
        clock = std::make_shared<ManualClock>(sys_days{year{2025} / January / 15} + hours{13} + minutes{7});
        defaults = UserDefaults::inMemory();
        SessionStore::Environment environment;
        environment.clock = clock;
        environment.defaults = defaults;
        environment.journalPath = dir / "journal.jsonl";
        // Answers "still running" for whatever process id it is given, so no result depends on the
        // processes of the machine that runs the tests.
        environment.processHasEnded = [](int32_t) { return false; };
        store = std::make_unique<SessionStore>(environment);
    }
    // The scene goes first because its QML context holds a bare pointer to the store. The zone and
    // the language are global, so they are put back for the tests that follow.
    void TearDown() override {
        scene.reset();
        store.reset();
        // adoptDefault takes ownership of the zone, hence release() and not get(), which would
        // leave two owners.
        icu::TimeZone::adoptDefault(previousZone.release());
        L10n::setEnglishForTesting(true);
    }

    // Reads the manual clock at the time of the call: after clock->advance(5.0), ago(0) is five
    // seconds later than before.
    JournalEntry::Date ago(double seconds) const { return clock->now() - duration<double>(seconds); }

    // Every call draws a new random id, so two entries with the same arguments are still different
    // entries, and different tasks if they are prompts.
    JournalEntry entry(const std::string& session, const std::string& project, double secondsAgo, Kind kind,
                       std::string tool, std::string summary, bool failed = false,
                       std::optional<Decision> decision = std::nullopt,
                       std::optional<Source> source = std::nullopt,
                       std::optional<std::string> agent = std::nullopt) const {
        return JournalEntry(UUID::random(), ago(secondsAgo), session, project, kind, std::move(tool),
                            std::move(summary), failed, decision, source, std::move(agent));
    }

    // Three sessions: one working now (with a failed command and a blocked
    // decision), one whose last task finished 30 s ago, one that ended yesterday
    // with four tasks, one of them interrupted.
    std::vector<JournalEntry> smallJournal() const {
        // The entries run in time order within a session, and the sessions follow one another from
        // the ended one to the one at work. Each call makes new ids, so two journals match in text
        // and size (26 entries) but not in ids.
        const std::string a = "sess-a", b = "sess-b", c = "sess-c";
        // A day has 86400 seconds. Session c lies between 90000 and 86800 seconds back, that is
        // from 13:07 to about 14:00 on the day before, so it reads as yesterday.
        return {
            entry(c, "api-server", 90000, Kind::prompt, "Prompt", "List the endpoints without tests"),
            entry(c, "api-server", 89990, Kind::read, "Grep", "rg -l 'router\\.' src"),
            entry(c, "api-server", 89900, Kind::turnEnd, "Stop", "Four endpoints lack tests."),
            entry(c, "api-server", 89000, Kind::prompt, "Prompt",
                  "Write the missing tests for the users endpoint"),
            entry(c, "api-server", 88990, Kind::write, "Write", "tests/users.test.ts"),
            entry(c, "api-server", 88000, Kind::prompt, "Prompt", "Also cover the orders endpoint"),
            entry(c, "api-server", 87990, Kind::edit, "Edit", "tests/orders.test.ts"),
            entry(c, "api-server", 87000, Kind::prompt, "Prompt", "Run the whole suite"),
            entry(c, "api-server", 86990, Kind::command, "Bash", "npm test"),
            entry(c, "api-server", 86900, Kind::turnEnd, "Stop", "All 212 tests pass."),
            entry(c, "api-server", 86800, Kind::sessionEnd, "SessionEnd", "exit"),

            entry(b, "website", 1200, Kind::prompt, "Prompt",
                  "Fix the broken footer links on the pricing page. They should point at the new docs site, "
                  "not the old wiki.",
                  false, std::nullopt, std::nullopt, std::string("codex")),
            entry(b, "website", 1190, Kind::read, "Read", "src/components/Footer.tsx"),
            entry(b, "website", 1180, Kind::edit, "Edit", "src/components/Footer.tsx"),
            entry(b, "website", 1100, Kind::web, "WebFetch", "https://docs.example.com/"),
            entry(b, "website", 1000, Kind::decision, "Bash", "npm run build", false, Decision::allowed,
                  Source::panel),
            entry(b, "website", 990, Kind::command, "Bash", "npm run build"),
            entry(b, "website", 60, Kind::decision, "Bash", "npm run deploy:staging", false,
                  Decision::terminal, Source::timeout),
            entry(b, "website", 30, Kind::turnEnd, "Stop", "Footer links now point at docs.example.com."),

            entry(a, "quillmet", 180, Kind::prompt, "Prompt",
                  "Add a clear button to the journal tab; ask before deleting anything"),
            entry(a, "quillmet", 170, Kind::read, "Read", "app/qml/JournalView.qml"),
            entry(a, "quillmet", 160, Kind::edit, "Edit", "app/qml/JournalView.qml"),
            entry(a, "quillmet", 120, Kind::command, "Bash",
                  "cmake --build build -j6 --target views_JournalTabTests", true),
            entry(a, "quillmet", 90, Kind::decision, "Bash", "rm -rf build", false, Decision::blocked,
                  Source::island),
            entry(a, "quillmet", 60, Kind::mcp, "mcp__github__create_issue", "Journal: clear button"),
            entry(a, "quillmet", 20, Kind::command, "Bash", "ctest -R Journal --output-on-failure"),
        };
    }

    // Builds a new scene around the current store and returns its root, or null with a test
    // failure recorded when the QML does not load. Callers check for null before they go on.
    QQuickItem* show(int height = 1200, bool reduceMotion = false) {
        scene = std::make_unique<QuickScene>();
        // Set before the QML is loaded, so that rows created during the load already see the
        // choice.
        scene->accessibility().setReduceMotion(reduceMotion);
        // The QML below binds its store to this name, so the property has to exist before load()
        // runs. The scene only borrows the store.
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
        JournalView {
            objectName: "journal"
            store: testStore
            Layout.fillWidth: true
        }
    }
}
)",
                                       QSize(384, height), QColor(30, 30, 32));
        if (!root) ADD_FAILURE() << scene->errors.join("\n").toStdString();
        return root;
    }

    // Saves a picture under the given name and returns it. The tests compare no pixels; the
    // picture is there to be looked at.
    QImage render(QQuickItem* root, const QString& name) {
        QTest::qWait(900); // the checks and springs settle
        const QImage whole = scene->grab();
        const qreal ratio = whole.devicePixelRatio();
        // The grab is in device pixels while item sizes are logical, so the crop is scaled: at a
        // ratio of 2, a root 384 wide gives 768 pixels. The height is capped at 1200 logical
        // units, the default height of the window.
        const QImage image = whole.copy(0, 0, static_cast<int>(root->width() * ratio),
                                        static_cast<int>(std::min(root->height(), 1200.0) * ratio));
        scene->save(image, name);
        return image;
    }

    static QQuickItem* descendant(QQuickItem* from, const QString& objectName) {
        return QuickScene::findBelow(from, objectName);
    }
    // Searches below the journal view only, so the tile around it is left out. The scene must have
    // been loaded by show() first.
    QQuickItem* item(const QString& objectName) { return descendant(scene->find("journal"), objectName); }
    QQuickItem* item(QQuickItem* from, const QString& objectName) { return descendant(from, objectName); }
    // The view exposes its model as a plain QObject property, so it is cast back here. This is the
    // model the tab itself uses, and calls on it change what is on screen.
    JournalViewModel* model() {
        return qobject_cast<JournalViewModel*>(scene->find("journal")->property("model").value<QObject*>());
    }
    // Gives null when there is no row for the task, for instance while it is folded behind the
    // "earlier" button or filtered out. Several tests rely on that null.
    QQuickItem* taskRow(const UUID& id) {
        return item(QStringLiteral("task ") + QString::fromStdString(id.uuidString()));
    }
    static QString text(QQuickItem* item) {
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // The journal's task opened by the prompt `summary`.
    UUID taskOf(const std::string& summary) const {
        // A task takes the id of the prompt entry that opened it. The first entry with this
        // summary wins, and a default UUID comes back when there is none.
        for (const JournalEntry& e : store->journal())
            if (e.summary == summary) return e.id;
        return UUID();
    }

    // The website session has a single prompt, so the first match stands for its only task.
    UUID websitePrompt() const {
        for (const JournalEntry& e : store->journal())
            if (e.project == "website" && e.kind == Kind::prompt) return e.id;
        return UUID();
    }

    // Members are destroyed in reverse order, so the folder outlives the store that keeps its
    // journal file there.
    TempDir dir;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<UserDefaults> defaults;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<QuickScene> scene;
    std::unique_ptr<icu::TimeZone> previousZone;
};

TEST_F(JournalTabTest, SmallJournalWithChangesOnly) {
    defaults->setValue(JournalViewModel::changesOnlyKey, true);
    store->injectDemoJournal(smallJournal(), std::nullopt);
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(model()->changesOnly());
    ASSERT_EQ(model()->groups()->count(), 3);

    // The running task is open and shows only its changes; its read is gone.
    QQuickItem* running =
        taskRow(taskOf("Add a clear button to the journal tab; ask before deleting anything"));
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(running->property("expanded").toBool());
    EXPECT_FALSE(running->property("checked").toBool());
    // The meta line counts every action, whatever the filter; the blocked decision is no failure.
    EXPECT_EQ(text(item(running, "meta")).toStdString(),
              "2 commands · 1 file edited · 1 read · 1 tool · 1 permission · in progress · 1 failure · " +
                  JournalTime::clock(ago(180)));
    // Too long for the tile: one line cut in its middle, never wrapped mid-phrase.
    QQuickItem* meta = item(running, "meta");
    EXPECT_EQ(meta->property("lineCount").toInt(), 1);
    EXPECT_TRUE(meta->property("truncated").toBool());
    EXPECT_LT(meta->height(), 1.5 * QFontMetricsF(meta->property("font").value<QFont>()).height());

    // The session that finished 30 s ago plays its check after a quarter second.
    const UUID websiteTask = websitePrompt();
    QQuickItem* recent = taskRow(websiteTask);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->property("expanded").toBool()); // the session goes on
    EXPECT_TRUE(CheckMemory::played().contains(websiteTask));
    EXPECT_TRUE(QTest::qWaitFor([&] { return recent->property("checked").toBool(); }, 1000));

    // The ended session shows its last three tasks and a link to the first.
    QQuickItem* ended = item(QStringLiteral("session sess-c"));
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(text(item(ended, "status")), "Ended");
    EXPECT_TRUE(item(ended, "seal")->isVisible());
    EXPECT_EQ(text(item(ended, "day")).left(12), "Yesterday · ");
    QQuickItem* earlier = item(ended, "showEarlier");
    ASSERT_NE(earlier, nullptr);
    EXPECT_TRUE(earlier->isVisible());
    EXPECT_EQ(text(earlier->property("contentItem").value<QQuickItem*>()), "Show 1 earlier task(s)");

    render(root, "journal-changes-only");
    // The rest of the list, halfway and at its end.
    QQuickItem* list = item("list");
    list->setProperty("contentY", 380);
    render(root, "journal-changes-only-middle");
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    render(root, "journal-changes-only-end");
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
}

TEST_F(JournalTabTest, AShownRowFollowsAChangeOfTheSystemZone) {
    store->injectDemoJournal(smallJournal(), std::nullopt);
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    QQuickItem* running =
        taskRow(taskOf("Add a clear button to the journal tab; ask before deleting anything"));
    ASSERT_NE(running, nullptr);
    // Kept as text, so that the row can be compared with itself after the zone changes.
    const QString paris = text(item(running, "meta"));
    ASSERT_TRUE(paris.endsWith(QString::fromStdString(JournalTime::clock(ago(180)))));

    const char* before = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TZ", "America/New_York", 1);
    // Changing TZ alone does not redraw a row. This call makes the model take up the new zone and
    // renew the texts of rows already on screen.
    model()->followTimeZone();
    // Worked out after the change, so it is New York time: 13:04 UTC is 14:04 in Paris and 8:04 in
    // New York.
    const std::string newYork = JournalTime::clock(ago(180));
    EXPECT_NE(text(item(running, "meta")), paris);
    EXPECT_TRUE(text(item(running, "meta")).endsWith(QString::fromStdString(newYork)))
        << text(item(running, "meta")).toStdString() << " / " << newYork;
    // An unset TZ means the system's zone, which is not the same as an empty value, so the two
    // cases are restored differently. tzset then makes the C library read the variable again.
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(JournalTabTest, SmallJournalInFrench) {
    // Chosen before the scene is loaded, so the texts are French from the first binding on.
    // TearDown switches back to English.
    L10n::setEnglishForTesting(false);
    store->injectDemoJournal(smallJournal(), std::nullopt);
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(text(item("projectLabel")), "Tous les projets");
    render(root, "journal-all-fr");
    QQuickItem* more = item("moreMenu");
    // The point lies 14 units inside the button and is mapped to the scene, since mouseClick
    // expects window coordinates.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, more->mapToScene(QPointF(14, 14)).toPoint());
    // Looked up among the view's QObject children and not with item(), which walks down from the
    // journal as a visual item.
    QObject* clearItem = scene->find("journal")->findChild<QObject*>(QStringLiteral("clearItem"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clearItem->property("visible").toBool(); }, 1000));
    EXPECT_EQ(clearItem->property("text").toString(), "Effacer le journal…");
    render(root, "journal-more-menu-fr");
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
}

TEST_F(JournalTabTest, RowsKeepTheirStateWhenTheJournalGrows) {
    store->injectDemoJournal(smallJournal(), std::nullopt);
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    // The id is taken once and used again after the journal has grown. It survives the round trip
    // through the file, so it still names the same task.
    const UUID id = taskOf("Add a clear button to the journal tab; ask before deleting anything");
    QQuickItem* row = taskRow(id);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->property("expanded").toBool());
    // The user closes the running task; the agent goes on and ends its turn.
    QTest::mouseClick(scene->find("journal")->window(), Qt::LeftButton, {},
                      item(row, "header")->mapToScene(QPointF(60, 12)).toPoint());
    // From here on the row's state is the user's own. A running task opens by itself, so a row
    // built anew would be open and give itself away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->property("expanded").toBool(); }, 1000));

    // Time moves first, so the closing entry, written zero seconds ago, falls after everything
    // already in the journal.
    clock->advance(5.0);
    // The entry goes to the file, and the next statement hands the file's entries back to the
    // store, which refreshes the tab.
    store->journalFile().append(
        entry("sess-a", "quillmet", 0, Kind::turnEnd, "Stop", "Done: the tab clears."));
    store->setJournal(store->journalFile().entries());

    // The same row, still closed, now done: its check plays once.
    EXPECT_EQ(taskRow(id), row);
    EXPECT_FALSE(row->property("expanded").toBool());
    // The turn ended just now, so the check is not there at first and comes after the short delay.
    EXPECT_FALSE(row->property("checked").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("checked").toBool(); }, 1000));
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
}

TEST_F(JournalTabTest, ARowThatGoesAwayTakesItsCheckAlong) {
    // The tab is on screen before the entries arrive, so the rows are made during the injection
    // and the check timer has only just started when it is looked at.
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    store->injectDemoJournal(smallJournal(), std::nullopt);
    // A QPointer turns null when its object is destroyed, which is how the end of the test knows
    // that the row is gone.
    QPointer<QQuickItem> row = taskRow(websitePrompt());
    ASSERT_TRUE(row);
    QObject* timer = row->findChild<QObject*>(QStringLiteral("checkTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->property("running").toBool());

    // Filtered away before the quarter second is up.
    model()->selectProject(QStringLiteral("quillmet"));
    // Twice the quarter second of the check, so a timer that outlived its row would have fired by
    // now and left an error in the scene.
    QTest::qWait(500);
    EXPECT_TRUE(row.isNull());
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
}

TEST_F(JournalTabTest, WithReduceMotionTheCheckIsSetAtOnce) {
    QQuickItem* root = show(1200, true);
    ASSERT_NE(root, nullptr);
    store->injectDemoJournal(smallJournal(), std::nullopt);
    QQuickItem* recent = taskRow(websitePrompt());
    ASSERT_NE(recent, nullptr);
    // No delay, no animation, and still remembered.
    EXPECT_TRUE(recent->property("checked").toBool());
    // The check was set without the timer, so the timer must not be running and set it a second
    // time.
    EXPECT_FALSE(recent->findChild<QObject*>(QStringLiteral("checkTimer"))->property("running").toBool());
    EXPECT_TRUE(CheckMemory::played().contains(websitePrompt()));
    render(root, "journal-reduce-motion");
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
}

TEST_F(JournalTabTest, ShowingTheEarlierTasks) {
    store->injectDemoJournal(smallJournal(), std::nullopt);
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    QQuickItem* ended = item(QStringLiteral("session sess-c"));
    QQuickItem* earlier = item(ended, "showEarlier");
    const UUID first = taskOf("List the endpoints without tests");
    // The folded task has no row at all, not merely a hidden one.
    EXPECT_EQ(taskRow(first), nullptr);
    QQuickItem* list = item("list");
    // The ended session is the oldest and stands last, so its button may lie below the visible
    // part. Scrolling to the end brings it under the mouse.
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    // Gives the list a moment to lay out at the new position before the button's place is mapped
    // for the click.
    QTest::qWait(50);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, earlier->mapToScene(QPointF(10, 6)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return taskRow(first) != nullptr; }, 1000));
    EXPECT_FALSE(earlier->isVisible());
    // Every task of the ended session starts closed, the one shown late too.
    EXPECT_FALSE(taskRow(first)->property("expanded").toBool());
    // The task ended about a day ago, far beyond the two minutes in which a check is still played,
    // so it is checked from the start.
    EXPECT_TRUE(taskRow(first)->property("checked").toBool());
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
}

TEST_F(JournalTabTest, ClearingDeletesTheWholeFileAndSaysSo) {
    // A long history: the file holds far more than the 1000 entries in memory.
    std::vector<JournalEntry> many;
    for (int i = 0; i < 1200; ++i)
        many.push_back(entry("old", "archive", 5000 - i, Kind::command, "Bash", "echo " + std::to_string(i)));
    store->injectDemoJournal(many, std::nullopt);
    ASSERT_EQ(store->journal().size(), 1000u);
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    model()->selectProject(QStringLiteral("archive"));

    QQuickItem* view = scene->find("journal");
    view->setProperty("confirmClear", true);
    QObject* dialog = view->findChild<QObject*>(QStringLiteral("clearDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 1000));
    EXPECT_EQ(dialog->property("message").toString(),
              "The 1,200 entries saved on this computer will be deleted. This can't be undone.");
    QImage image = render(root, "journal-clear-confirmation");
    EXPECT_FALSE(image.isNull());

    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->property("confirmClear").toBool(); }, 1000));
    EXPECT_TRUE(store->journal().empty());
    EXPECT_EQ(readFile(dir / "journal.jsonl"), "");
    // The filter stays; the empty state says the journal is empty.
    EXPECT_EQ(text(item("projectLabel")), "archive");
    EXPECT_EQ(text(item("emptyTitle")), "Nothing yet");
    EXPECT_TRUE(item("emptyState")->isVisible());
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
}

// The count reads the whole file: it comes back later, never inside the call,
// and only the latest of two counts is told.
TEST_F(JournalTabTest, TheClearCountComesBackLater) {
    std::vector<JournalEntry> many;
    for (int i = 0; i < 1100; ++i)
        many.push_back(entry("old", "archive", 5000 - i, Kind::command, "Bash", "echo " + std::to_string(i)));
    store->injectDemoJournal(many, std::nullopt);
    JournalViewModel model;
    model.setStore(store.get());
    QSignalSpy counted(&model, &JournalViewModel::clearCounted);
    model.countEntriesToClear();
    model.countEntriesToClear();
    EXPECT_EQ(counted.count(), 0);
    ASSERT_TRUE(counted.wait(5000));
    QTest::qWait(100);
    ASSERT_EQ(counted.count(), 1);
    EXPECT_EQ(counted.front().at(0).toString(),
              "The 1,100 entries saved on this computer will be deleted. This can't be undone.");
}

TEST_F(JournalTabTest, DismissingTheConfirmationChangesNothing) {
    store->injectDemoJournal(smallJournal(), std::nullopt);
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    QQuickItem* view = scene->find("journal");
    view->setProperty("confirmClear", true);
    QObject* dialog = view->findChild<QObject*>(QStringLiteral("clearDialog"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 1000));
    // Escape reaches a popup of the active window.
    view->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
    QTest::keyClick(view->window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->property("confirmClear").toBool(); }, 1000));
    // smallJournal() is called again for its size only; its ids differ from those in the store.
    EXPECT_EQ(store->journal().size(), smallJournal().size());
}

TEST_F(JournalTabTest, EmptyStatesAndTheEightMostRecentSessions) {
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(text(item("emptyTitle")), "Nothing yet");
    EXPECT_TRUE(model()->journalEmpty());
    QObject* clearItem = scene->find("journal")->findChild<QObject*>(QStringLiteral("clearItem"));
    ASSERT_NE(clearItem, nullptr);
    // With nothing to delete, the menu item is disabled. It becomes enabled below as soon as
    // entries arrive.
    EXPECT_FALSE(clearItem->property("enabled").toBool());
    render(root, "journal-empty");

    std::vector<JournalEntry> ten;
    // Task i is 1000 - 10 * i seconds old, so s9 is the newest at 910 seconds and s0 the oldest.
    for (int i = 0; i < 10; ++i)
        ten.push_back(entry("s" + std::to_string(i), "p" + std::to_string(i), 1000 - i * 10, Kind::prompt,
                            "Prompt", "Task number " + std::to_string(i)));
    store->injectDemoJournal(ten, std::nullopt);
    // Ten sessions are cut to the eight newest, s9 down to s2. The project menu is not cut and
    // still offers all ten.
    ASSERT_EQ(model()->groups()->count(), 8);
    EXPECT_TRUE(clearItem->property("enabled").toBool());
    EXPECT_EQ(model()->groups()->keyAt(0), "s9");
    EXPECT_EQ(model()->groups()->keyAt(7), "s2");
    EXPECT_EQ(model()->projects().size(), 10);

    // A project no longer in the journal keeps its name on the menu.
    model()->selectProject(QStringLiteral("gone"));
    EXPECT_EQ(text(item("projectLabel")), "gone");
    EXPECT_EQ(text(item("emptyTitle")), "No entries for this project");
    // Entries the timeline skips altogether count as no entry for the project.
    model()->selectAllProjects();
    store->injectDemoJournal(
        {entry("x", "p", 10, Kind::prompt, "Prompt", "<system-reminder>stay on task</system-reminder>")},
        std::nullopt);
    // The journal has an entry but no task comes of it, so there is no group, and the title
    // differs from that of an empty journal.
    EXPECT_FALSE(model()->hasGroups());
    EXPECT_EQ(text(item("emptyTitle")), "No entries for this project");
    EXPECT_TRUE(scene->errors.isEmpty()) << scene->errors.join("\n").toStdString();
}

TEST_F(JournalTabTest, TheChangesChoiceIsKeptInTheDefaults) {
    store->injectDemoJournal(smallJournal(), std::nullopt);
    QQuickItem* root = show();
    ASSERT_NE(root, nullptr);
    // Nothing has been stored in these defaults, so the tab starts by showing every action.
    EXPECT_FALSE(model()->changesOnly());
    QQuickItem* segment = item("segment1");
    ASSERT_NE(segment, nullptr);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, segment->mapToScene(QPointF(5, 5)).toPoint());
    EXPECT_TRUE(model()->changesOnly());
    // The value is optional: true here also proves that the choice was written, not merely absent.
    EXPECT_EQ(defaults->boolValue(JournalViewModel::changesOnlyKey), std::optional<bool>(true));

    // A tab made afresh (the next launch) starts with it; the project filter does not survive.
    model()->selectProject(QStringLiteral("website"));
    // A second model on the same store and defaults stands for the next launch. It finds the
    // choice there, whereas the project was kept only in the first model.
    JournalViewModel again;
    again.setStore(store.get());
    EXPECT_TRUE(again.changesOnly());
    EXPECT_FALSE(again.hasProject());
}

} // namespace
} // namespace quillmet::test
