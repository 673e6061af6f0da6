/*
 * Pins the away film's timeline and drawing data to set values at chosen film times, given in
 * seconds. The script tests cover camera, blur, window fades, banner, pointer opacity and
 * captions; the later ones cover places and contents worked out from a time, a width or a frame
 * number. The tests share no fixture, so their order does not matter, but their times belong
 * together: the front app changes at 5.7 s because that is the middle of the 5.4 to 6.0 s
 * cross-fade. Moving a cut in the film therefore means changing several tests.
 */
#include <gtest/gtest.h>

#include "DemoAway.h"

namespace quillmet {
namespace {

TEST(AwayScript, Camera) {
    const ScenePoint top{0.5, 0}, corner{1, 0};
    // The anchor is compared too, although at zoom 1 it moves nothing on screen. Away from a shot
    // it falls back to the top centre.
    for (double t : {0.0, 1.59, 5.5, 7.0, 16.0})
        EXPECT_EQ(AwayScript::camera(t), (AwayScript::Camera{1, top})) << t;
    for (double t : {2.5, 3.0, 4.0, 4.5})
        EXPECT_EQ(AwayScript::camera(t), (AwayScript::Camera{1.75, top})) << t;
    // Zoomed back out but still the shot's: 0.9 to 1 s after its end.
    EXPECT_EQ(AwayScript::camera(14.45), (AwayScript::Camera{1, corner}));
    EXPECT_EQ(AwayScript::camera(5.45), (AwayScript::Camera{1, top}));
    for (double t : {12.3, 13.0, 13.5})
        EXPECT_EQ(AwayScript::camera(t), (AwayScript::Camera{1.8, corner})) << t;
    // Half way in: the curve is at 0.5 at x = 0.36875.
    EXPECT_NEAR(AwayScript::camera(1.6 + 0.9 * 0.36875).zoom, 1.375, 1e-9);
    // 1 + 0.5 * 0.75 = 1.375, so the shot that starts at 9.3 s heads for 1.75 and not for the 1.8
    // of the corner shot.
    EXPECT_NEAR(AwayScript::camera(9.3 + 0.9 * 0.36875).zoom, 1.375, 1e-9);
}

TEST(AwayScript, BackgroundBlur) {
    EXPECT_EQ(AwayScript::backgroundBlur(0), 0);
    EXPECT_DOUBLE_EQ(AwayScript::backgroundBlur(3.0), 3.5);
    // The camera is back at 1 here, so this blur comes from the change of app and not from a zoom.
    EXPECT_DOUBLE_EQ(AwayScript::backgroundBlur(5.7), 1.5);
    EXPECT_DOUBLE_EQ(AwayScript::backgroundBlur(14.9), 1.5);
    // The blur grows with the part of the zoom above 1, with 3.5 at a zoom of 1.75. The corner
    // shot's 1.8 gives about 3.73, so 3.5 is not an upper limit.
    EXPECT_DOUBLE_EQ(AwayScript::backgroundBlur(12.5), 0.8 / 0.75 * 3.5);
    EXPECT_EQ(AwayScript::backgroundBlur(15.2), 0);
    EXPECT_EQ(AwayScript::backgroundBlur(935.0 / 60), 0);
}

TEST(AwayScript, AppsAndCrossFades) {
    using W = AwayScript::Window;
    EXPECT_EQ(AwayScript::apps(0), (std::vector<W>{{0, 1, 1}}));
    EXPECT_EQ(AwayScript::apps(5.39), (std::vector<W>{{0, 1, 1}}));
    // The incoming window is listed from the first instant of the fade, still invisible and
    // slightly small, and it comes after the outgoing one.
    EXPECT_EQ(AwayScript::apps(5.4), (std::vector<W>{{0, 1, 1}, {1, 0, 0.97}}));
    // Once the fade is over the old window is dropped from the list, not kept at opacity 0.
    EXPECT_EQ(AwayScript::apps(6.0), (std::vector<W>{{1, 1, 1}}));
    EXPECT_EQ(AwayScript::apps(10.0), (std::vector<W>{{1, 1, 1}}));
    EXPECT_EQ(AwayScript::apps(10.8), (std::vector<W>{{2, 1, 1}}));
    EXPECT_EQ(AwayScript::apps(15.2), (std::vector<W>{{0, 1, 1}}));
    EXPECT_EQ(AwayScript::apps(40), (std::vector<W>{{0, 1, 1}}));

    // The curve is at a half here: the old window has grown by 0.01 and the new one is at 0.97 +
    // 0.5 * 0.03 = 0.985.
    const auto middle = AwayScript::apps(10.2 + 0.6 * 0.36875);
    ASSERT_EQ(middle.size(), 2u);
    EXPECT_EQ(middle[0].app, 1);
    EXPECT_EQ(middle[1].app, 2);
    EXPECT_NEAR(middle[0].opacity, 0.5, 1e-9);
    EXPECT_NEAR(middle[0].scale, 1.01, 1e-9);
    EXPECT_NEAR(middle[1].scale, 0.985, 1e-9);
}

TEST(AwayScript, Banner) {
    struct Case {
        double t, value;
    };
    // 0 is hidden and 1 is at rest: the rise takes 11 to 11.45 s, and by 14.3 s the banner has
    // gone. The values between may pass 1.
    for (const Case& c :
         std::vector<Case>{{10.99, 0}, {11, 0}, {11.45, 1}, {12, 1}, {13.89, 1}, {14.3, 0}, {14.31, 0}})
        EXPECT_NEAR(AwayScript::banner(c.t), c.value, 1e-12) << c.t;
    // The overshoot: about 1.07 near 11.27 s.
    EXPECT_NEAR(AwayScript::banner(11.27), 1.07, 0.01);
    EXPECT_GT(AwayScript::banner(11.27), 1.05);
    EXPECT_GT(AwayScript::banner(14.0), 0);
    EXPECT_LT(AwayScript::banner(14.0), 1);
}

TEST(AwayScript, CursorOpacity) {
    for (double t : {0.0, 2.0, 2.1, 4.9, 5.0, 20.0})
        EXPECT_EQ(AwayScript::cursorOpacity(t), 0) << t;
    for (double t : {2.4, 3.0, 4.6})
        EXPECT_EQ(AwayScript::cursorOpacity(t), 1) << t;
    EXPECT_NEAR(AwayScript::cursorOpacity(2.1 + 0.3 * 0.36875), 0.5, 1e-9);
}

TEST(AwayScript, FrontAppAndCaption) {
    struct Case {
        double t;
        int app;
    };
    // The front app switches in one step at the middle of a fade: 10.2 to 10.8 s gives 10.5, and
    // that instant already belongs to the new app.
    for (const Case& c : std::vector<Case>{
             {0, 0}, {5.69, 0}, {5.7, 1}, {10.49, 1}, {10.5, 2}, {14.89, 2}, {14.9, 0}, {30, 0}})
        EXPECT_EQ(AwayScript::frontApp(c.t), c.app) << c.t;
    EXPECT_EQ(AwayOverlay::caption(0).text, "Watching a video");
    EXPECT_EQ(AwayOverlay::caption(1).text, "Chatting with the team");
    EXPECT_EQ(AwayOverlay::caption(2).symbol, "gamecontroller.fill");
    // A number past the last app gets the game's caption.
    EXPECT_EQ(AwayOverlay::caption(7).text, "Playing a game");
    EXPECT_EQ(AwayScript::appNames()[1].name, "Chat");
    EXPECT_EQ(AwayScript::appNames()[2].menus, (std::vector<std::string>{"Game", "Window", "Help"}));
}

TEST(AwayOverlay, BannerPlacement) {
    EXPECT_EQ(AwayOverlay::bannerShift(1), 0);
    // The shift fits 380 times what is missing to 1: a value of 0.5 gives 190, and the overshoot
    // of 1.05 carries the banner 19 past its place.
    EXPECT_NEAR(AwayOverlay::bannerShift(1.05), -19, 1e-9);
    EXPECT_EQ(AwayOverlay::bannerOpacity(1.05), 1);
    EXPECT_EQ(AwayOverlay::bannerShift(0.5), 190);
    EXPECT_EQ(AwayOverlay::bannerOpacity(0.5), 0.75);
}

TEST(AwayCursor, Motion) {
    EXPECT_EQ(AwayCursor::center(0), (ScenePoint{828, 440}));
    EXPECT_EQ(AwayCursor::center(2.3), (ScenePoint{828, 440}));
    EXPECT_EQ(AwayCursor::center(3.3), (ScenePoint{664, 186}));
    EXPECT_EQ(AwayCursor::center(9), (ScenePoint{664, 186}));
    EXPECT_EQ(AwayCursor::tip(9), (ScenePoint{656, 176}));
    // With a button's place given, the tip and not the centre lands on it. Without one, the tip
    // ends 8 left of and 10 above the default centre.
    EXPECT_EQ(AwayCursor::tip(9, {700, 150}), (ScenePoint{700, 150}));
    EXPECT_EQ(AwayCursor::center(2.3, {700, 150}), (ScenePoint{828, 440}));
    EXPECT_EQ(AwayCursor::scale(3.45), 1);
    EXPECT_EQ(AwayCursor::scale(3.5), 0.85);
    EXPECT_EQ(AwayCursor::scale(3.65), 1);
}

TEST(Ridge, Path) {
    const auto points = Ridge{0.3, 2, 26, 0.62}.path(860, 408);
    // The wave is sampled every 4 units with both ends included: 860 / 4 + 1 = 216.
    ASSERT_EQ(points.size(), 218u); // the start, 216 wave points, the end
    EXPECT_EQ(points.front(), (ScenePoint{0, 408}));
    EXPECT_EQ(points[1].x, 0);
    EXPECT_EQ(points[216].x, 860);
    EXPECT_EQ(points.back(), (ScenePoint{860, 408}));

    // Without amplitude the wave lies at 0.74 of the height, 0.74 * 50 = 37. The loop leaves out
    // the first and last points, which are the corners.
    const auto flat = Ridge{1, 3, 0, 0.74}.path(100, 50);
    ASSERT_EQ(flat.size(), 28u);
    for (size_t i = 1; i + 1 < flat.size(); ++i)
        EXPECT_DOUBLE_EQ(flat[i].y, 37);
    // A width that is not a multiple of 4 stops at the last step below it.
    EXPECT_EQ((Ridge{0, 1, 5, 0.5}.path(10, 10)[3].x), 8);
}

TEST(FilmPlayer, ProgressAndElapsed) {
    EXPECT_NEAR(FilmPlayer::barWidth * FilmPlayer::progress(0), 334.56, 1e-9);
    EXPECT_EQ(FilmPlayer::elapsed(0), "12:48 / 31:05");
    // Seconds are rounded down, so 11.99 s after 12:48 still reads 12:59.
    EXPECT_EQ(FilmPlayer::elapsed(11.99), "12:59 / 31:05");
    EXPECT_EQ(FilmPlayer::elapsed(12), "13:00 / 31:05");
    EXPECT_EQ(FilmPlayer::sunOffset(10), (ScenePoint{150, -120}));
}

TEST(ChatApp, MessagesOverTime) {
    const auto ids = [](double t) {
        std::vector<int> result;
        for (const auto& message : ChatApp::visibleMessages(t))
            result.push_back(message.id);
        return result;
    };
    EXPECT_EQ(ids(5.99), (std::vector<int>{1, 2}));
    // Message 3 is in the list from 6.4 s, when its opacity is still 0. It then fades in over 0.25
    // s, so 0.1 s later it is at 0.4.
    EXPECT_EQ(ids(6.4), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ids(9.2), (std::vector<int>{1, 2, 3, 4}));
    const auto& you = ChatApp::messages()[2];
    EXPECT_EQ(ChatApp::messageOpacity(you, 6.4), 0);
    EXPECT_NEAR(ChatApp::messageOpacity(you, 6.5), 0.4, 1e-9);
    EXPECT_EQ(ChatApp::messageOpacity(you, 6.65), 1);
    EXPECT_EQ(ChatApp::initial(you.name), "Y");
    EXPECT_FALSE(ChatApp::typingVisible(7.8));
    EXPECT_TRUE(ChatApp::typingVisible(8));
    // The typing sign ends at the instant message 4 appears, so the two are not shown together.
    EXPECT_FALSE(ChatApp::typingVisible(9.2));
}

TEST(RunnerGame, AtStartAndMidJump) {
    const auto buildings = RunnerGame::buildings(0);
    ASSERT_EQ(buildings.size(), 14u);
    EXPECT_EQ(buildings[0].height, 50);
    EXPECT_EQ(buildings[0].x, 0);
    EXPECT_EQ(RunnerGame::obstacles(0), (std::vector<double>{960, 630, 300}));
    const auto still = RunnerGame::runner(0);
    EXPECT_EQ(still.jump, 0);
    EXPECT_EQ(still.rotation, 0);
    EXPECT_DOUBLE_EQ(still.center.y, 318.24 - 17);
    EXPECT_EQ(RunnerGame::score(0), 12480);
    // The score fits 120 points a second, rounded down: 1.01 s adds 121 to 12480.
    EXPECT_EQ(RunnerGame::score(1.01), 12601);

    const auto high = RunnerGame::runner(0.35);
    EXPECT_NEAR(high.jump, 95, 0.01);
    EXPECT_DOUBLE_EQ(high.rotation, 126);
    EXPECT_EQ(RunnerGame::stars(0).size(), 46u);
    for (const auto& star : RunnerGame::stars(3.7)) {
        EXPECT_GE(star.center.x, 0);
        EXPECT_LT(star.center.x, RunnerGame::width);
    }
}

TEST(RunnerGame, BuildingsWrapBelowMinusSixty) {
    // Building 0 at t = 2 is at −60 exactly: it stays; a little later it wraps.
    EXPECT_DOUBLE_EQ(RunnerGame::buildings(2)[0].x, -60);
    // At 30 a second the building would be at −63, so a full round of 980 is added and it returns
    // at 917.
    EXPECT_DOUBLE_EQ(RunnerGame::buildings(2.1)[0].x, -63 + 980);
}

TEST(AwayBackground, Frames) {
    EXPECT_EQ(AwayBackground::frameName(0), "frame_00000.png");
    EXPECT_EQ(AwayBackground::frameName(935), "frame_00935.png");
    EXPECT_EQ(AwayBackground::frameCount, 936);
    EXPECT_DOUBLE_EQ(AwayBackground::frameTime(935), 935.0 / 60);
    EXPECT_EQ(AwayBackground::fpsText(), "60.0");
}

} // namespace
} // namespace quillmet
