#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "MenuBarIcon.h"
#include "QuickScene.h"

namespace quillmet {
namespace {

using S = AgentState;

TEST(MenuBarIcon, FourBarsHaveTheHeightsOfTheirStates) {
    const auto bars = MenuBarIcon::bars({S::working, S::waitingPermission, S::idle, S::done});
    ASSERT_EQ(bars.size(), 4u);
    const double heights[] = {3.85, 7, 1.6, 1.6};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(bars[i].rect.height(), heights[i], 1e-9) << i;
        EXPECT_NEAR(bars[i].rect.width(), 1.05, 1e-9) << i;
        EXPECT_NEAR(bars[i].rect.y(), 5.5, 1e-9) << i;
        EXPECT_NEAR(bars[i].rect.x(), 4.5 + static_cast<double>(i) * (1.05 + 1.6), 1e-9) << i;
        EXPECT_NEAR(bars[i].radius, 0.525, 1e-9) << i;
    }
    EXPECT_NEAR(MenuBarIcon::bars({S::waitingInput})[0].rect.height(), 7, 1e-9);
}

TEST(MenuBarIcon, OneBarFillsTheAreaWidth) {
    const auto bars = MenuBarIcon::bars({S::working});
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_NEAR(bars[0].rect.width(), 9, 1e-9);
    EXPECT_NEAR(bars[0].radius, 1, 1e-9);
    EXPECT_TRUE(MenuBarIcon::bars({}).empty());
}

// Rendered 10 times larger: one pixel is 0.1 pt. Rows are counted from the top.
struct Drawn {
    QImage image;
    bool inked(double xPt, double yFromBottomPt) const {
        const int x = static_cast<int>(xPt * 10), y = static_cast<int>((18 - yFromBottomPt) * 10);
        return qAlpha(image.pixel(x, y)) > 128;
    }
};

Drawn draw(const std::vector<AgentState>& states, bool hasSessions) {
    return {MenuBarIcon::image(states, hasSessions, 10)};
}

TEST(MenuBarIcon, DrawsBarsBottomAlignedInsideTheFrame) {
    const Drawn drawn = draw({S::working, S::waitingPermission, S::idle, S::done}, true);
    ASSERT_EQ(drawn.image.size(), QSize(180, 180));
    test::QuickScene scene; // keeps the render folder in one place
    scene.save(drawn.image, "menubar-icon-four-bars");
    // The frame's left edge at x = 1.5 and its bottom edge at y = 2.5.
    EXPECT_TRUE(drawn.inked(1.5, 9));
    EXPECT_TRUE(drawn.inked(9, 2.5));
    // Bar 0 (working, 3.85 tall) and bar 1 (waiting, 7 tall), from y = 5.5.
    const double bar0 = 4.5 + 0.5, bar1 = 4.5 + 2.65 + 0.5;
    EXPECT_TRUE(drawn.inked(bar0, 5.7));
    EXPECT_TRUE(drawn.inked(bar0, 9.2));
    EXPECT_FALSE(drawn.inked(bar0, 9.6));
    EXPECT_TRUE(drawn.inked(bar1, 12.3));
    EXPECT_FALSE(drawn.inked(bar1, 5.2));
    // An idle bar is 1.6 tall.
    const double bar2 = 4.5 + 2 * 2.65 + 0.5;
    EXPECT_TRUE(drawn.inked(bar2, 6.9));
    EXPECT_FALSE(drawn.inked(bar2, 7.3));
    // Nothing between the bars.
    EXPECT_FALSE(drawn.inked(4.5 + 1.05 + 0.8, 8));
}

TEST(MenuBarIcon, WithoutSessionsDrawsTheCheckMarkWhateverTheStates) {
    for (const auto& states : {std::vector<S>{}, std::vector<S>{S::waitingPermission, S::working}}) {
        const Drawn drawn = draw(states, false);
        EXPECT_TRUE(drawn.inked(8, 6.8));           // the check's corner
        EXPECT_TRUE(drawn.inked(10.3, 9.2));        // on its long stroke
        EXPECT_FALSE(drawn.inked(4.5 + 4.5, 12.3)); // no waiting bar
    }
    test::QuickScene scene;
    scene.save(draw({}, false).image, "menubar-icon-no-sessions");
}

TEST(MenuBarIcon, WithSessionsButNoStatesDrawsTheFrameAlone) {
    const Drawn drawn = draw({}, true);
    EXPECT_TRUE(drawn.inked(1.5, 9));
    int inkedInside = 0;
    for (int y = 40; y < 140; ++y)
        for (int x = 30; x < 150; ++x)
            inkedInside += qAlpha(drawn.image.pixel(x, y)) > 0;
    EXPECT_EQ(inkedInside, 0);
}

TEST(MenuBarIcon, TheIconDrawsAtAnyRequestedSize) {
    const QIcon icon = MenuBarIcon::render({S::waitingPermission}, true);
    for (int size : {18, 36, 54}) {
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.width(), size);
        // The single waiting bar reaches 12.5 of 18 from the bottom, in the middle.
        const int x = size / 2, y = static_cast<int>((18 - 12.0) * size / 18);
        EXPECT_GT(qAlpha(image.pixel(x, y)), 128) << size;
    }
}

} // namespace
} // namespace quillmet
