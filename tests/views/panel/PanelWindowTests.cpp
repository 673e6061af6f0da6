#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "L10n.h"
#include "MenuContentViewModel.h"
#include "PanelWindow.h"
#include "PopupWindow.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "ViewsModule.h"
#include "platform/ManualClock.h"
#include "platform/UserDefaults.h"

namespace quillmet {
namespace {

// The panel's own window, open with two sessions, as the status item opens it.
class PanelPopups : public ::testing::Test {
protected:
    void SetUp() override {
        SessionStore::Environment environment;
        environment.clock = clock;
        environment.defaults = UserDefaults::inMemory();
        environment.journalPath = folder / "journal.jsonl";
        environment.processHasEnded = [](int32_t) { return false; };
        store = std::make_unique<SessionStore>(environment);
        store->setHooksInstalled(true);
        for (const char* id : {"api", "web"})
            store->handle(
                HookEvent("SessionStart", {{"session_id", id}, {"cwd", std::string("/work/") + id}}),
                std::make_shared<HookReply>([](std::string) {}));

        ViewsModule::prepare(engine);
        window = std::make_unique<PanelWindow>(&engine);
        window->setInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject*>(store.get())}});
        window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillmet/Views/MenuContentView.qml")));
        ASSERT_NE(window->rootObject(), nullptr);
        window->setPosition(400, 100);
        closes = std::make_unique<QSignalSpy>(window.get(), &PanelWindow::closeRequested);
        open();
    }
    void TearDown() override {
        window.reset();
        store.reset();
    }

    void open() {
        window->open(false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::qWait(400); // the tiles come to rest
    }
    QQuickItem* find(const char* name) const {
        return test::QuickScene::findBelow(window->contentItem(), QString::fromLatin1(name));
    }
    MenuContentViewModel* shell() const {
        return qobject_cast<MenuContentViewModel*>(window->rootObject()->property("shell").value<QObject*>());
    }
    PopupWindow* shown(PopupWindow::Kind kind) const {
        PopupWindow* found = nullptr;
        QTest::qWaitFor(
            [&] {
                for (PopupWindow* popup : PopupWindow::shownFor(*window)) {
                    if (popup->kind() == kind && popup->isExposed()) found = popup;
                }
                return found != nullptr;
            },
            2000);
        return found;
    }
    PopupWindow* rowMenu() {
        QQuickItem* row = find("sessionRow_api");
        EXPECT_NE(row, nullptr);
        if (row == nullptr) return nullptr;
        QTest::mouseClick(window.get(), Qt::RightButton, {}, row->mapToScene({300, 20}).toPoint());
        PopupWindow* menu = shown(PopupWindow::Menu);
        if (menu != nullptr)
            EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == menu; }));
        return menu;
    }
    static void key(QWindow* window, Qt::Key key) {
        QTest::keyClick(window, key);
        QTest::qWait(30);
    }

    test::TempDir folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<SessionStore> store;
    QQmlEngine engine;
    std::unique_ptr<PanelWindow> window;
    std::unique_ptr<QSignalSpy> closes;
};

TEST_F(PanelPopups, AMenuTakesTheKeyboardAndEscapeClosesItBeforeThePanel) {
    QPointer<PopupWindow> menu = rowMenu();
    ASSERT_TRUE(menu);
    // The panel stays open and knows a menu of it is up: no card comes in under it.
    EXPECT_TRUE(window->isActive());
    EXPECT_TRUE(window->menuOpen());
    EXPECT_TRUE(shell()->holdArrivals());
    EXPECT_EQ(closes->count(), 0);

    // The arrows move through the items, past the divider; Return chooses.
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down})
        key(menu, k);
    key(menu, Qt::Key_Return);
    EXPECT_EQ(store->sessions().count("api"), 0u); // "Remove from list"
    // The row and its menu are gone, the menu's window with them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.get(); }));
    EXPECT_FALSE(window->menuOpen());

    // Escape: the menu goes, the panel stays and has the keyboard back; a second Escape closes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("sessionRow_web") != nullptr; }));
    QQuickItem* row = find("sessionRow_web");
    QTest::mouseClick(window.get(), Qt::RightButton, {}, row->mapToScene({300, 20}).toPoint());
    menu = shown(PopupWindow::Menu);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == menu; }));
    key(menu, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.get(); }));
    EXPECT_EQ(closes->count(), 0);
    EXPECT_EQ(store->sessions().count("web"), 1u);
    key(window.get(), Qt::Key_Escape);
    EXPECT_EQ(closes->count(), 1);
}

// The texts below `item` that are cut short.
int truncatedTexts(QQuickItem* item) {
    int count = item->property("truncated").toBool() ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        count += child->isVisible() ? truncatedTexts(child) : 0;
    return count;
}

TEST_F(PanelPopups, AMenuIsAsWideAsItsLongestChoice) {
    L10n::setEnglishForTesting(false);
    // The row menu is built with the row, in the running language.
    store->handle(HookEvent("SessionStart", {{"session_id", "docs"}, {"cwd", "/work/docs"}}),
                  std::make_shared<HookReply>([](std::string) {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("sessionRow_docs") != nullptr; }));
    QQuickItem* row = find("sessionRow_docs");
    QTest::mouseClick(window.get(), Qt::RightButton, {}, row->mapToScene({300, 20}).toPoint());
    PopupWindow* menu = shown(PopupWindow::Menu);
    L10n::setEnglishForTesting(true);
    ASSERT_TRUE(menu);
    QQuickItem* folder = test::QuickScene::findBelow(menu->contentItem(), "rowMenuFolder");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->property("text").toString(), "Ouvrir dans le gestionnaire de fichiers");
    EXPECT_EQ(truncatedTexts(menu->contentItem()), 0);
    EXPECT_GT(menu->width(), 200);
    // And whole on the screen.
    EXPECT_TRUE(menu->screen()->availableGeometry().contains(menu->geometry()));
}

// Return chooses in the menu that has the keyboard; the held request's card
// under it, which answers Return when the panel has the keyboard, is left alone.
TEST_F(PanelPopups, ReturnInAMenuChoosesItsItemNotTheCard) {
    store->handle(HookEvent("PermissionRequest", {{"session_id", "api"},
                                                  {"cwd", "/work/api"},
                                                  {"tool_name", "Bash"},
                                                  {"tool_input", {{"command", "npm publish"}}}}),
                  std::make_shared<HookReply>([](std::string) {}));
    clock->advance(2.0); // past the fresh card's guard
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("cardAllow") != nullptr && find("sessionRow_web"); }));
    QQuickItem* row = find("sessionRow_web");
    QTest::mouseClick(window.get(), Qt::RightButton, {}, row->mapToScene({300, 20}).toPoint());
    QPointer<PopupWindow> menu = shown(PopupWindow::Menu);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == menu; }));
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
        key(menu, k);
    EXPECT_EQ(store->sessions().count("web"), 0u);
    EXPECT_EQ(store->pending().size(), 1u);
    EXPECT_EQ(closes->count(), 0);
}

// From the keyboard the row's menu opens with the menu key or Shift+F10, under the row.
TEST_F(PanelPopups, TheRowsMenuOpensFromTheKeyboard) {
    QQuickItem* row = find("sessionRow_api");
    ASSERT_TRUE(row);
    for (auto [k, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.get(), k, modifiers);
        PopupWindow* menu = shown(PopupWindow::Menu);
        ASSERT_TRUE(menu) << k;
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == menu; }));
        const QPoint rowBottom = row->mapToGlobal(QPointF(0, row->height())).toPoint();
        EXPECT_NEAR(menu->geometry().top(), rowBottom.y(), 12) << k;
        EXPECT_NEAR(menu->geometry().left(), rowBottom.x(), 12) << k;
        key(menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
        // The keyboard is back where it was.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.get(); }));
        EXPECT_TRUE(row->hasActiveFocus());
        EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("visualFocus").toBool(); }));
    }
    EXPECT_EQ(store->sessions().count("api"), 1u);
    EXPECT_EQ(closes->count(), 0);
}

TEST_F(PanelPopups, AMenuNeverOutlivesItsPanel) {
    PopupWindow* menu = rowMenu();
    ASSERT_TRUE(menu);
    // The panel closes (the status item clicked again): the menu goes at once,
    // not after the panel's fade.
    window->close();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }));
    open();
    QTest::qWait(100);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(PopupWindow::shownFor(*window).isEmpty());

    // The keyboard goes to another window while a menu is up: both go.
    menu = rowMenu();
    ASSERT_TRUE(menu);
    QWindow other;
    other.setGeometry(10, 10, 50, 50);
    other.show();
    other.requestActivate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    EXPECT_GE(closes->count(), 1);
}

TEST_F(PanelPopups, EscapeHidesATooltipBeforeThePanelAndTheTipLeavesTheTabsInView) {
    QQuickItem* settings = find("headerSettings");
    ASSERT_TRUE(settings);
    QTest::mouseMove(window.get(), settings->mapToScene({14, 14}).toPoint());
    PopupWindow* tip = shown(PopupWindow::Tip);
    ASSERT_TRUE(tip);
    // Above the button, clear of the tab labels under it.
    QQuickItem* usage = find("tab2");
    ASSERT_TRUE(usage);
    const QRect label = QRectF(usage->mapToGlobal({0, 0}), usage->size()).toRect();
    EXPECT_FALSE(tip->geometry().intersects(label));
    EXPECT_LT(tip->geometry().bottom(), settings->mapToGlobal({0, 0}).y());

    key(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(closes->count(), 0);
    key(window.get(), Qt::Key_Escape);
    EXPECT_EQ(closes->count(), 1);
}

} // namespace
} // namespace quillmet
