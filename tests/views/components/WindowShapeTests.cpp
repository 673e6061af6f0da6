#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickGraphicsConfiguration>
#include <QQuickItem>
#include <QTest>

#include <memory>
#include <optional>

#include "PanelWindow.h"
#include "QuickScene.h"
#include "SessionStore.h"
#include "TempDir.h"
#include "Theme.h"
#include "ViewsModule.h"
#include "WindowShape.h"
#include "platform/ManualClock.h"
#include "platform/UserDefaults.h"

#include <X11/Xlib.h>

namespace quillmet {
namespace {

using Look = WindowShape::Look;

TEST(WindowShape, OnlyAnX11DesktopWithoutCompositorIsShaped) {
    const struct {
        const char* platform;
        std::optional<bool> compositor;
        Look look;
    } cases[] = {
        {"xcb", false, Look::shaped},
        {"xcb", true, Look::translucent},
        {"xcb", std::nullopt, Look::translucent}, // the X server could not be asked
        {"wayland", false, Look::translucent},
        {"offscreen", std::nullopt, Look::translucent},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowShape::look(QString::fromLatin1(c.platform), c.compositor), c.look) << c.platform;
}

TEST(WindowShape, TheRegionIsTheTilesRoundedOutline) {
    // Two tiles of the panel's column, 12 apart, radius 24.
    const QRegion region = WindowShape::region({{{12, 12, 360, 100}, 24}, {{12, 124, 360, 200}, 24}});
    const struct {
        QPoint point;
        bool inside;
    } cases[] = {
        {{192, 62}, true}, {{192, 300}, true},  {{40, 13}, true}, // inside, and the top edge past the corner
        {{13, 13}, false}, {{370, 110}, false}, {{14, 322}, false},  // the rounded corners
        {{5, 60}, false},  {{192, 118}, false}, {{192, 330}, false}, // the margin, the gap, below
    };
    for (const auto& c : cases)
        EXPECT_EQ(region.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
    EXPECT_TRUE(WindowShape::region({}).isEmpty());
}

TEST(WindowShape, AskingTheXServerForACompositor) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X11";
    if (WindowShape::compositorRunning() != false) GTEST_SKIP() << "a compositor runs on this display";
    EXPECT_EQ(WindowShape::current(), Look::shaped);

    // Another client takes the compositor's selection: the panel goes translucent.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(other));
    XSetSelectionOwner(other, XInternAtom(other, name.c_str(), False), window, CurrentTime);
    XSync(other, False);
    EXPECT_EQ(WindowShape::compositorRunning(), true);
    EXPECT_EQ(WindowShape::current(), Look::translucent);
    XDestroyWindow(other, window);
    XCloseDisplay(other);
    EXPECT_TRUE(QTest::qWaitFor([] { return WindowShape::compositorRunning() == false; }, 4000));
}

TEST(WindowShape, ThePanelsTilesAndTheirGaps) {
    test::TempDir folder;
    SessionStore::Environment environment;
    environment.clock = std::make_shared<ManualClock>();
    environment.defaults = UserDefaults::inMemory();
    environment.journalPath = folder / "journal.jsonl";
    environment.processHasEnded = [](int32_t) { return false; };
    SessionStore store(environment);

    test::QuickScene view;
    QQuickItem* root = view.load("import QtQuick\nimport Quillmet.Views\nMenuContentView {}\n", {384, 900});
    ASSERT_TRUE(root) << view.errors.join('\n').toStdString();
    root->setProperty("store", QVariant::fromValue<QObject*>(&store));
    store.setHooksInstalled(true);
    QTest::qWait(700);

    const QRegion region = WindowShape::region(WindowShape::tiles(root));
    QQuickItem* header = view.find("headerTile");
    QQuickItem* content = view.find("contentTile");
    const QRectF headerRect = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
    const QRectF contentRect = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
    EXPECT_TRUE(region.contains(headerRect.center().toPoint()));
    EXPECT_TRUE(region.contains(contentRect.center().toPoint()));
    // The gap between the two tiles and the panel's margin are cut away.
    EXPECT_FALSE(region.contains(QPoint(192, int((headerRect.bottom() + contentRect.top()) / 2))));
    EXPECT_FALSE(region.contains(QPoint(4, int(headerRect.center().y()))));
    EXPECT_FALSE(region.contains(QPoint(13, 13)));
}

// The panel's window holding the panel's view.
class PanelWindowShape : public ::testing::Test {
protected:
    QQmlEngine engine;
    PanelWindow window{&engine};

    void SetUp() override {
        ViewsModule::prepare(engine);
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quillmet/Views/MenuContentView.qml")));
        ASSERT_NE(window.rootObject(), nullptr);
    }
};

TEST_F(PanelWindowShape, AShapedPanelWindowIsCutToItsTilesOverTheirOwnColour) {
    window.rootObject()->setProperty("dark", true);

    window.setLook(Look::shaped);
    const QRegion mask = window.mask();
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_TRUE(mask.contains(QPoint(192, 40))); // inside the header tile
    EXPECT_FALSE(mask.contains(QPoint(3, 3)));   // the panel's clear margin
    EXPECT_FALSE(mask.contains(QPoint(13, 13))); // the header's rounded corner
    EXPECT_EQ(window.color().alpha(), 255);
    EXPECT_LT(window.color().lightness(), 80); // the dark material, opaque

    window.setLook(Look::translucent);
    EXPECT_TRUE(window.mask().isEmpty());
    EXPECT_EQ(window.color(), QColor(Qt::transparent));
}

TEST_F(PanelWindowShape, TheCutFollowsTheTilesAsTheyChange) {
    window.setLook(Look::shaped);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* content = window.rootObject()->findChild<QQuickItem*>("contentTile");
    ASSERT_NE(content, nullptr);
    const QPoint inside =
        content->mapRectToScene(QRectF(0, 0, content->width(), content->height())).center().toPoint();
    EXPECT_TRUE(window.mask().contains(inside));

    // Frames that move nothing keep the cut; a tile gone takes its part with it.
    QTest::qWait(100);
    EXPECT_TRUE(window.mask().contains(inside));
    content->setVisible(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.mask().contains(inside); }, 2000));
    content->setVisible(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.mask().contains(inside); }, 2000));
}

// Cut to its tiles over their own colour, a tile's plain fill would change no
// pixel and is left out, unless the tile is cached (its cache keeps the fill
// its text is smoothed against); the colour shown is the same either way.
TEST_F(PanelWindowShape, AShapedPanelLeavesOutFillsThatChangeNoPixel) {
    EXPECT_FALSE(window.graphicsConfiguration().isDepthBufferEnabledFor2D());
    EXPECT_EQ(window.format().depthBufferSize(), 0);
    EXPECT_EQ(window.format().stencilBufferSize(), 0);
    const auto fill = [&](const char* tileName) {
        auto* tile = window.rootObject()->findChild<QQuickItem*>(tileName);
        EXPECT_NE(tile, nullptr) << tileName;
        if (tile == nullptr) return static_cast<QQuickItem*>(nullptr);
        for (auto* child : tile->childItems()) {
            if (child->objectName() == QLatin1String("tileFill")) return child;
        }
        return static_cast<QQuickItem*>(nullptr);
    };
    ASSERT_NE(fill("contentTile"), nullptr);
    ASSERT_NE(fill("headerTile"), nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A point in the content tile's padding, left of everything it holds.
    auto* content = window.rootObject()->findChild<QQuickItem*>("contentTile");
    const QRectF contentRect = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
    const QPoint inPadding(int(contentRect.left()) + 5, int(contentRect.center().y()));

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        window.rootObject()->setProperty("dark", dark);
        window.setLook(Look::translucent);
        EXPECT_FALSE(window.property("shaped").toBool());
        EXPECT_TRUE(fill("contentTile")->isVisible());
        QTest::qWait(100);
        const QColor translucent = window.grabWindow().pixelColor(inPadding);

        window.setLook(Look::shaped);
        EXPECT_TRUE(window.property("shaped").toBool());
        EXPECT_FALSE(fill("contentTile")->isVisible());
        EXPECT_TRUE(fill("headerTile")->isVisible()); // cached
        QTest::qWait(100);
        const QColor shaped = window.grabWindow().pixelColor(inPadding);

        // The material's colour: over nothing at its own opacity, and opaque when shaped.
        const QColor material = Theme::colors(dark).material;
        EXPECT_EQ(translucent.alpha(), material.alpha());
        EXPECT_EQ(shaped.alpha(), 255);
        for (const QColor& shown : {translucent, shaped}) {
            EXPECT_NEAR(shown.red(), material.red(), 1);
            EXPECT_NEAR(shown.green(), material.green(), 1);
            EXPECT_NEAR(shown.blue(), material.blue(), 1);
        }
    }
}

} // namespace
} // namespace quillmet
