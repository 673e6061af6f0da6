#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QTest>

#include "PopupWindow.h"
#include "QuickScene.h"
#include "ThemeQml.h"
#include "ViewsModule.h"
#include "WindowShape.h"

namespace quillmet {
namespace {

using Side = PopupWindow::Side;
using Align = PopupWindow::Align;

TEST(PopupPlacement, BesideItsAnchorInsideTheScreen) {
    const QRectF screen(0, 0, 1280, 720);
    const QSizeF tip(100, 22);
    const struct {
        const char* what;
        QRectF anchor;
        QSizeF size;
        Side side;
        Align align;
        QPoint at;
    } cases[] = {
        {"above, centred", {600, 300, 28, 28}, tip, Side::Above, Align::Centre, {564, 274}},
        {"no room above: below", {600, 10, 28, 28}, tip, Side::Above, Align::Centre, {564, 42}},
        {"below, from the start", {600, 300, 60, 22}, {140, 120}, Side::Below, Align::Start, {600, 326}},
        {"no room below: above", {600, 650, 60, 22}, {140, 120}, Side::Below, Align::Start, {600, 526}},
        {"room on neither side: the roomier, inside",
         {600, 100, 60, 22},
         {140, 700},
         Side::Below,
         Align::Start,
         {600, 20}},
        {"ending with it", {600, 300, 28, 28}, {200, 80}, Side::Below, Align::End, {428, 332}},
        // A menu at a point near the right edge ends at the point instead.
        {"at a point near the right edge",
         {1200, 300, 0, 0},
         {200, 80},
         Side::Below,
         Align::Start,
         {1000, 304}},
        {"ending past the left edge", {50, 300, 28, 28}, {200, 80}, Side::Below, Align::End, {50, 332}},
        {"centred at the right edge: pushed in",
         {1250, 300, 28, 28},
         tip,
         Side::Above,
         Align::Centre,
         {1180, 274}},
        {"wider than the screen: from its left edge",
         {600, 300, 28, 28},
         {1400, 22},
         Side::Above,
         Align::Centre,
         {0, 274}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupWindow::placement(c.anchor, c.size, screen, c.side, c.align, 4), c.at) << c.what;
    // Screens need not start at the origin.
    EXPECT_EQ(
        PopupWindow::placement({1300, 10, 28, 28}, tip, {1280, 0, 1920, 1080}, Side::Above, Align::Centre, 4),
        QPoint(1280, 42));
}

// A round icon button near the right edge of a small window, 60 from its top.
class HelpTips : public ::testing::Test {
protected:
    QQuickItem* load() {
        QQuickItem* root = view.load(
            "import QtQuick\nimport Quillmet.Views\n"
            "Item { PlainIconButton { objectName: \"button\"; x: 166; y: 60; systemImage: \"gearshape\"; "
            "help: \"Close settings\" } }\n",
            {200, 100});
        button = view.find("button");
        return root;
    }
    void hover() { QTest::mouseMove(button->window(), button->mapToScene({14, 14}).toPoint()); }
    void leave() { QTest::mouseMove(button->window(), QPoint(20, 90)); }

    test::QuickScene view;
    QQuickItem* button = nullptr;
};

TEST_F(HelpTips, ATipHangsOutsideItsWindowInTheApplicationsLook) {
    ASSERT_TRUE(load()) << view.errors.join('\n').toStdString();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ViewsModule::theme(view.engine())->setDark(dark);
        QWindow* owner = button->window();
        hover();
        PopupWindow* tip = view.popup(PopupWindow::Tip);
        ASSERT_TRUE(tip);
        QQuickItem* text = test::QuickScene::findBelow(tip->contentItem(), "helpTipText");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->property("text").toString(), "Close settings");
        // Above the button, centred on it, and past the right edge of its own window.
        const QRect at = tip->geometry();
        const QRectF anchor(button->mapToGlobal({0, 0}), button->size());
        EXPECT_EQ(at.bottom() + 1, qRound(anchor.top()) - 4);
        EXPECT_NEAR(at.center().x(), anchor.center().x(), 1);
        EXPECT_GT(at.right(), owner->geometry().right());
        EXPECT_EQ(tip->transientParent(), owner);
        EXPECT_TRUE(tip->flags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(tip->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

        // The scheme's grey, not a platform's pale yellow; without a
        // compositor, cut to its rounded outline.
        const QImage picture = tip->grabWindow();
        const QColor fill = picture.pixelColor(picture.width() - 4, picture.height() / 2);
        EXPECT_LE(std::abs(fill.red() - fill.blue()), 6);
        EXPECT_EQ(fill.lightness() > 128, !dark) << fill.name().toStdString();
        if (tip->look() == WindowShape::Look::shaped) {
            EXPECT_TRUE(tip->mask().contains(QPoint(at.width() / 2, at.height() / 2)));
            EXPECT_FALSE(tip->mask().contains(QPoint(0, 0)));
        }

        // The pointer leaves: the tip goes.
        leave();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->isVisible(); }, 2000));
    }
    EXPECT_TRUE(view.errors.isEmpty()) << view.errors.join('\n').toStdString();
}

TEST_F(HelpTips, ADismissedOrPressedTipStaysAwayUntilThePointerComesBack) {
    ASSERT_TRUE(load()) << view.errors.join('\n').toStdString();
    hover();
    PopupWindow* tip = view.popup(PopupWindow::Tip);
    ASSERT_TRUE(tip);
    EXPECT_EQ(PopupWindow::dismissAll(*button->window()), 1);
    EXPECT_FALSE(tip->isVisible());
    QTest::qWait(800); // longer than the tip's delay
    EXPECT_FALSE(tip->isVisible());
    leave();
    hover();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 2000));
    // A press on its control sends it away too: what the press opens counts now.
    const QPoint centre = button->mapToScene({14, 14}).toPoint();
    QTest::mouseClick(button->window(), Qt::LeftButton, {}, centre);
    EXPECT_FALSE(tip->isVisible());
    QTest::qWait(800);
    EXPECT_FALSE(tip->isVisible());
    leave();
    hover();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 2000));
    // Its window goes: the tip goes with it.
    button->window()->hide();
    EXPECT_FALSE(tip->isVisible());
}

} // namespace
} // namespace quillmet
