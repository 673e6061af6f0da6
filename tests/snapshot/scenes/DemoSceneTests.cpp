/*
 * Checks the timing and content rules behind the desktop demo scenes without drawing anything. The
 * timing curve comes first, because the zoom and blur tests rely on its known half-way point.
 * After it come the layout for each kind of scene, the terminal's lines, typed prompt and caret,
 * the menu bar's icons and badge, and the pointer's path. Film time is passed in as a number of
 * seconds, and whether the request was answered as a flag, so no clock or store is needed. Many
 * cases sit on either side of a boundary to fix which side the boundary itself belongs to.
 */
#include <gtest/gtest.h>

#include "DemoScene.h"

namespace quillmet {
namespace {

TEST(TimingCurve, EndsAndShape) {
    const TimingCurve curve{0.45, 0, 0.2, 1};
    // Progress outside 0 to 1 is held at the ends, so a script may pass times before or after its
    // movement.
    EXPECT_EQ(curve(-1), 0);
    EXPECT_EQ(curve(0), 0);
    EXPECT_EQ(curve(1), 1);
    EXPECT_EQ(curve(2), 1);
    double last = 0;
    for (int i = 1; i <= 100; ++i) {
        const double value = curve(i / 100.0);
        // The curve must not step back, or a zoom built on it would visibly jerk.
        EXPECT_GE(value, last);
        last = value;
    }
    // The linear curve gives back its progress.
    const TimingCurve linear{1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3};
    // With its control points at one third and two thirds of the diagonal, x and y are the same
    // function, so the solver for x must return its own input.
    for (double p : {0.1, 0.37, 0.5, 0.9})
        EXPECT_NEAR(linear(p), p, 1e-12);
    // A known point: at s = 0.5 the curve is at x = 0.36875, y = 0.5.
    EXPECT_NEAR(curve(0.36875), 0.5, 1e-12);
}

TEST(CriticalScript, ZoomAndBlurEnvelope) {
    struct Case {
        double t, zoom, blur;
    };
    // The rise runs from 1.5 to 2.4 s, the hold lasts to 5.9 s and the fall ends at 6.8 s. Zoom
    // and blur share these times. The comparisons are exact, so the ends must give the plain
    // values with no rounding left over.
    for (const Case& c : std::vector<Case>{{0, 1, 0},
                                           {1.49, 1, 0},
                                           {1.5, 1, 0},
                                           {2.4, 1.45, 3},
                                           {4, 1.45, 3},
                                           {5.8999, 1.45, 3},
                                           {6.8, 1, 0},
                                           {6.81, 1, 0},
                                           {20, 1, 0}}) {
        EXPECT_EQ(CriticalScript::zoom(c.t), c.zoom) << c.t;
        EXPECT_EQ(CriticalScript::blur(c.t), c.blur) << c.t;
    }
    // Half way up the curve at x = 0.36875 of the 0.9 s rise.
    EXPECT_NEAR(CriticalScript::zoom(1.5 + 0.9 * 0.36875), 1.225, 1e-9);
    // On the way down half the curve leaves half the blur, 3 * (1 − 0.5) = 1.5.
    EXPECT_NEAR(CriticalScript::blur(5.9 + 0.9 * 0.36875), 1.5, 1e-9);
    EXPECT_GT(CriticalScript::zoom(2.0), 1);
    EXPECT_LT(CriticalScript::zoom(2.0), 1.45);
}

TEST(DemoDesktop, KindsAndLayouts) {
    using Kind = DemoDesktop::Kind;
    // A name must lead back to its own kind, since scenes are chosen by that text.
    for (Kind kind : {Kind::permission, Kind::alerts, Kind::critical, Kind::journal, Kind::tour, Kind::away})
        EXPECT_EQ(DemoDesktop::kind(DemoDesktop::name(kind)), kind);
    // Unknown names give an empty result and not a default kind. A known name with a prefix counts
    // as unknown too.
    EXPECT_FALSE(DemoDesktop::kind("island"));
    EXPECT_FALSE(DemoDesktop::kind("scene-away"));

    const auto permission = DemoDesktop::layout(Kind::permission);
    EXPECT_EQ(permission.width, 1024);
    EXPECT_FALSE(permission.workingScript);
    EXPECT_TRUE(permission.cursor);
    EXPECT_EQ(permission.terminalHeight, 330);
    EXPECT_EQ(permission.terminalOffset, (ScenePoint{0, 196}));
    EXPECT_EQ(permission.application, DemoDesktop::Application::island);

    const auto critical = DemoDesktop::layout(Kind::critical);
    // The critical scene has no pointer: its movement is the camera's zoom together with the
    // blurred terminal.
    EXPECT_TRUE(critical.zoomed && critical.terminalBlurred && critical.workingScript && !critical.cursor);
    EXPECT_FALSE(DemoDesktop::layout(Kind::alerts).zoomed);

    // Journal and tour share one larger layout, with the terminal moved off centre and the panel
    // in front in place of the island.
    for (Kind kind : {Kind::journal, Kind::tour}) {
        const auto layout = DemoDesktop::layout(kind);
        EXPECT_EQ(layout.width, 1280);
        EXPECT_EQ(layout.height, 800);
        EXPECT_EQ(layout.terminalHeight, 420);
        EXPECT_EQ(layout.terminalOffset, (ScenePoint{-230, 190}));
        EXPECT_TRUE(layout.highlighted);
        EXPECT_EQ(layout.application, DemoDesktop::Application::panel);
    }

    const auto away = DemoDesktop::layout(Kind::away);
    // The away film has neither terminal nor pointer in its desktop layout; its pictures come from
    // the overlay.
    EXPECT_FALSE(away.terminal || away.cursor);
    EXPECT_EQ(away.application, DemoDesktop::Application::awayOverlay);
}

TEST(DemoDesktop, TerminalWaitsUntilAnsweredAfterFourPointSix) {
    // Both conditions are needed: the request is answered and the time is past 4.6 s, with 4.6
    // itself still too early. An early answer therefore does not make the terminal run ahead of
    // the pointer.
    EXPECT_FALSE(DemoDesktop::terminalAllowed(4.6, true));
    EXPECT_TRUE(DemoDesktop::terminalAllowed(4.61, true));
    EXPECT_FALSE(DemoDesktop::terminalAllowed(6, false));
}

// Reduces lines to their ids, so that a case can state content and order in one short list.
std::vector<int> ids(const std::vector<DemoTerminal::Line>& lines) {
    std::vector<int> result;
    for (const auto& line : lines)
        result.push_back(line.id);
    return result;
}

TEST(DemoTerminal, PermissionLinesOverTime) {
    using Script = DemoTerminal::Script;
    struct Case {
        double t;
        bool allowed;
        std::vector<int> ids;
    };
    for (const Case& c : std::vector<Case>{{0, false, {}},
                                           {1.5, false, {1}},
                                           {2.75, false, {1, 2, 3, 4}},
                                           {2.75, true, {1, 2, 3, 4}},
                                           {2.8, false, {1, 2, 3, 4, 7}},
                                           {2.8, true, {1, 2, 3, 4, 5}},
                                           {5.39, true, {1, 2, 3, 4, 5}},
                                           {5.4, true, {1, 2, 3, 4, 5, 6}},
                                           {9, false, {1, 2, 3, 4, 7}}})
        EXPECT_EQ(ids(DemoTerminal::visibleLines(Script::permission, c.allowed, c.t)), c.ids) << c.t;

    const auto waiting = DemoTerminal::lines(Script::permission, false).back();
    EXPECT_EQ(waiting.text, "  ⎿  Waiting for your answer in Quillmet…");
    EXPECT_EQ(waiting.color, DemoTerminal::Ink::amber);
    // The waiting line continues the entry above it, so it has no bullet of its own.
    EXPECT_FALSE(waiting.bullet);
}

TEST(DemoTerminal, WorkingScriptShowsEverythingFromTheStart) {
    const auto lines = DemoTerminal::visibleLines(DemoTerminal::Script::working, false, 0);
    ASSERT_EQ(ids(lines), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(lines[2].text, "  ⎿  Updated with 24 additions and 9 removals");
    EXPECT_EQ(lines[5].bullet, DemoTerminal::Ink::ink);
    EXPECT_EQ(DemoTerminal::shownPrompt(DemoTerminal::Script::working, 0),
              "Refactor the auth module and run the tests");
    // The prompt is complete from the start in this script, so there is nothing to type and no
    // caret.
    for (double t : {0.0, 0.2, 1.0})
        EXPECT_FALSE(DemoTerminal::caretVisible(DemoTerminal::Script::working, t));
}

TEST(DemoTerminal, TypedPrompt) {
    using Script = DemoTerminal::Script;
    const std::string whole = "Ship the pricing page and push it to main";
    // The length is fixed first because the typing speed follows from it: 41 characters in the
    // second from 0.3 to 1.3 s.
    ASSERT_EQ(whole.size(), 41u);
    EXPECT_EQ(DemoTerminal::typedPrompt(Script::permission, 0), "");
    EXPECT_EQ(DemoTerminal::typedPrompt(Script::permission, 0.3), "");
    // Half of the typing time is 20.5 characters, rounded down to 20.
    EXPECT_EQ(DemoTerminal::typedPrompt(Script::permission, 0.8), whole.substr(0, 20));
    EXPECT_EQ(DemoTerminal::typedPrompt(Script::permission, 1.3), whole);
    EXPECT_EQ(DemoTerminal::typedPrompt(Script::permission, 30), whole);
    EXPECT_EQ(DemoTerminal::shownPrompt(Script::permission, 0.8), whole.substr(0, 20));
}

TEST(DemoTerminal, CaretBlinks) {
    using Script = DemoTerminal::Script;
    struct Case {
        double t;
        bool visible;
    };
    // The caret is on for 0.4 s and off for 0.4 s, starting with on. A phase includes its first
    // instant, so 0.4 is off and 0.8 is on again.
    for (const Case& c : std::vector<Case>{{0, true},
                                           {0.39, true},
                                           {0.4, false},
                                           {0.79, false},
                                           {0.8, true},
                                           {1.19, true},
                                           {1.2, false},
                                           {1.39, false},
                                           {1.4, false},
                                           {2.0, false}})
        EXPECT_EQ(DemoTerminal::caretVisible(Script::permission, c.t), c.visible) << c.t;
    // At 1.39 s the caret is in an off phase but still there; at 1.4 s it is gone. hasCaret tells
    // these two apart, which the visible state alone cannot.
    EXPECT_TRUE(DemoTerminal::hasCaret(Script::permission, 1.39));
    EXPECT_FALSE(DemoTerminal::hasCaret(Script::permission, 1.4));
}

TEST(MockMenuBar, IconStatesAndBadge) {
    using S = AgentState;
    EXPECT_TRUE(MockMenuBar::iconStates({}).empty());
    EXPECT_EQ(MockMenuBar::iconStates({S::working, S::idle}), (std::vector<S>{S::working, S::idle}));
    // At most four icons are shown: the first four in the order given, whatever states come after
    // them.
    EXPECT_EQ(MockMenuBar::iconStates(
                  {S::working, S::idle, S::done, S::waitingPermission, S::waitingInput, S::idle}),
              (std::vector<S>{S::working, S::idle, S::done, S::waitingPermission}));
    // Nobody waiting gives an empty text, not a zero.
    EXPECT_EQ(MockMenuBar::badge(0), "");
    EXPECT_EQ(MockMenuBar::badge(1), "1");
    EXPECT_EQ(MockMenuBar::badge(12), "12");
}

TEST(DemoCursor, PathPressAndFade) {
    struct Case {
        double t;
        double x, y;
    };
    // Before 3.5 s the pointer rests at its start and after 4.6 s it stays on the target.
    for (const Case& c : std::vector<Case>{{0, 848, 480}, {3.5, 848, 480}, {4.6, 664, 186}, {9, 664, 186}}) {
        EXPECT_DOUBLE_EQ(DemoCursor::center(c.t).x, c.x) << c.t;
        EXPECT_DOUBLE_EQ(DemoCursor::center(c.t).y, c.y) << c.t;
    }
    // Towards the button's place when the scene knows it; the tip presses there.
    const ScenePoint button{690, 160};
    EXPECT_EQ(DemoCursor::tip(3.5, button), DemoCursor::from);
    EXPECT_EQ(DemoCursor::tip(4.6, button), button);
    const ScenePoint halfway = DemoCursor::center(4.05, button);
    EXPECT_NEAR(halfway.x, (840 + 690) / 2.0 + 8, 1e-9);
    EXPECT_NEAR(halfway.y, (470 + 160) / 2.0 + 10, 1e-9);
    // The travel speeds up and slows down by cubes: half the time is half the way, but a quarter
    // of the time is 4 * 0.25³ = 0.0625 of it.
    EXPECT_NEAR(DemoCursor::travel(4.05), 0.5, 1e-9);
    EXPECT_NEAR(DemoCursor::travel(3.5 + 1.1 * 0.25), 4 * 0.25 * 0.25 * 0.25, 1e-12);

    // The press shrinks the arrow after it has arrived at 4.6 s, so the tip is already on the
    // button by then.
    EXPECT_EQ(DemoCursor::scale(4.75), 1);
    EXPECT_EQ(DemoCursor::scale(4.8), 0.85);
    EXPECT_EQ(DemoCursor::scale(4.95), 1);

    EXPECT_EQ(DemoCursor::opacity(6.4), 1);
    // The fade takes 0.5 s from 6.4 s and is linear at its middle: 0.25 s in leaves 0.5.
    EXPECT_NEAR(DemoCursor::opacity(6.65), 0.5, 1e-9);
    EXPECT_EQ(DemoCursor::opacity(6.9), 0);
    EXPECT_EQ(DemoCursor::opacity(8), 0);
}

} // namespace
} // namespace quillmet
