/*
 * Works out what the away film shows at a time t in seconds: camera, window fades, banner, pointer
 * and the three fake applications' contents. Values come from t and constant tables, with no state
 * carried from frame to frame, so frames can be computed in any order. The shot and switch tables
 * drive the rest: camera reads the shots, backgroundBlur builds on camera, and apps and frontApp
 * read the same switches, so their changes stay in step.
 */
#include "DemoAway.h"

#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace quillmet {

// Keep the shots in time order and over a second apart: camera takes the first match and needs the
// second after `to` for zooming out.
const std::vector<AwayScript::Shot>& AwayScript::shots() {
    static const std::vector<Shot> list{
        {1.6, 4.5, 1.75, {0.5, 0}},
        {7.2, 9.3, 1.75, {0.5, 0}},
        {11.4, 13.5, 1.8, {1, 0}},
    };
    return list;
}

// Must stay in time order, since apps takes each switch's source from the entry before it.
const std::vector<AwayScript::Switch>& AwayScript::switches() {
    static const std::vector<Switch> list{{5.4, 1}, {10.2, 2}, {14.6, 0}};
    return list;
}

const std::vector<AwayScript::App>& AwayScript::appNames() {
    static const std::vector<App> list{
        {"Video", {"File", "View", "Playback", "Window", "Help"}, "Golden hour over the Alps"},
        {"Chat", {"File", "Edit", "View", "Window", "Help"}, "# launch"},
        {"Game", {"Game", "Window", "Help"}, "Skyline Runner"},
    };
    return list;
}

AwayScript::Camera AwayScript::camera(double t) {
    for (const Shot& shot : shots()) {
        if (shot.from <= t && t < shot.to + 1) {
            const double in = curve((t - shot.from) / 0.9);
            const double out = curve((t - shot.to) / 0.9);
            return {1 + (shot.scale - 1) * (in - out), shot.anchor};
        }
    }
    return {1, {0.5, 0}};
}

double AwayScript::backgroundBlur(double t) {
    // Follows the zoom: 1.75 gives a radius of 3.5, and no zoom gives 0.
    double radius = (camera(t).zoom - 1) / 0.75 * 3.5;
    for (const Switch& change : switches()) {
        if (change.at <= t && t < change.at + 0.6) {
            const double p = (t - change.at) / 0.6;
            // A pulse that is 0 at both ends of the switch and peaks at 1.5 half way.
            radius += 6 * p * (1 - p);
        }
    }
    return radius;
}

std::vector<AwayScript::Window> AwayScript::apps(double t) {
    const auto& list = switches();
    for (size_t i = 0; i < list.size(); ++i) {
        if (t >= list[i].at + 0.6) continue;
        const int source = i == 0 ? 0 : list[i - 1].to;
        if (t < list[i].at) return {{source, 1, 1}};
        const double p = curve((t - list[i].at) / 0.6);
        return {{source, 1 - p, 1 + 0.02 * p}, {list[i].to, p, 0.97 + 0.03 * p}};
    }
    // Must name the last switch's target, or the picture would jump when that fade ends.
    return {{0, 1, 1}};
}

double AwayScript::banner(double t) {
    if (t < 11 || t > 14.3) return 0;
    if (t < 13.9) {
        const double u = std::min((t - 11) / 0.45, 1.0);
        const double x = u - 1;
        // Starts at 1 - 2.4 + 1.4 = 0, peaks near 1.07 about 0.28 s in, and ends at exactly 1.
        return 1 + 2.4 * x * x * x + 1.4 * x * x;
    }
    return 1 - curve((t - 13.9) / 0.35);
}

// The lower of two ramps: fading in from 2.1 to 2.4, out from 4.6 to 4.9.
double AwayScript::cursorOpacity(double t) {
    return std::min(curve((t - 2.1) / 0.3), 1 - curve((t - 4.6) / 0.3));
}

int AwayScript::frontApp(double t) {
    int front = 0;
    for (const Switch& change : switches())
        if (t >= change.at + 0.3) front = change.to;
    return front;
}

double AwayOverlay::bannerOpacity(double b) {
    // Opaque from b = 2/3; the cap also absorbs the banner's overshoot.
    return std::min(1.5 * b, 1.0);
}

AwayOverlay::Caption AwayOverlay::caption(int app) {
    switch (app) {
    case 0:
        return {"play.rectangle.fill", "Watching a video"};
    case 1:
        return {"bubble.left.and.bubble.right.fill", "Chatting with the team"};
    default:
        return {"gamecontroller.fill", "Playing a game"};
    }
}

// The trip lasts from 2.3 to 3.3, ending before scale() shrinks the arrow at 3.45.
double AwayCursor::progress(double t) {
    return AwayScript::curve(std::clamp(t - 2.3, 0.0, 1.0));
}

ScenePoint AwayCursor::tip(double t, ScenePoint press) {
    const double p = progress(t);
    return {from.x + (press.x - from.x) * p, from.y + (press.y - from.y) * p};
}

ScenePoint AwayCursor::center(double t, ScenePoint press) {
    const ScenePoint point = tip(t, press);
    return {point.x + 8, point.y + 10};
}

std::vector<ScenePoint> Ridge::path(double width, double height) const {
    std::vector<ScenePoint> points{{0, height}};
    // Also guards the division by width; an empty width leaves just the two bottom corners.
    if (width > 0) {
        const auto steps = static_cast<long long>(std::floor(width / 4));
        for (long long k = 0; k <= steps; ++k) {
            const double x = 4.0 * static_cast<double>(k);
            const double a = x / width * 2 * std::numbers::pi * waves;
            // The second wave's phase runs 1.7 times as fast, so the outline changes shape as it
            // drifts.
            const double y = height * base - amplitude * std::sin(phase + a) -
                             0.35 * amplitude * std::sin(2 * a + 1.3 + 1.7 * phase);
            points.push_back({x, y});
        }
    }
    points.push_back({width, height});
    return points;
}

std::vector<Ridge> FilmPlayer::ridges(double t) {
    // Lower ridges drift faster, which gives depth.
    return {{0.1 * t, 2, 26, 0.62}, {0.22 * t + 1, 3, 22, 0.74}, {0.42 * t + 2, 4, 16, 0.86}};
}

std::string FilmPlayer::elapsed(double t) {
    // Starts 768 s in, which is 12:48; t = 15 gives 783, shown as 13:03.
    const long long seconds = static_cast<long long>(std::trunc(t)) + 768;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld / 31:05", seconds / 60, seconds % 60);
    return text;
}

const std::vector<ChatApp::Message>& ChatApp::messages() {
    static const std::vector<Message> list{
        {1, 0, "Nuvia", pink, "The new pricing page looks great on mobile."},
        {2, 0, "Tobrin", {0.35, 0.62, 0.95, 1}, "Can we ship it before the 3 pm demo?"},
        {3, 6.4, "You", DemoPalette::purple, "Claude is pushing it right now. I'm following it from here."},
        {4, 9.2, "Nuvia", pink, "Perfect, thanks!"},
    };
    return list;
}

std::vector<ChatApp::Message> ChatApp::visibleMessages(double t) {
    std::vector<Message> shown;
    for (const Message& message : messages())
        if (t >= message.at) shown.push_back(message);
    return shown;
}

double ChatApp::messageOpacity(const Message& message, double t) {
    // Fades in over a quarter second: the message of 6.4 is at 0.4 at 6.5. Before a message's time
    // this is negative, so pass only those from visibleMessages.
    return std::min((t - message.at) * 4, 1.0);
}

std::string ChatApp::initial(const std::string& name) {
    return Text::prefix(name, 1);
}

std::vector<RunnerGame::Star> RunnerGame::stars(double t) {
    std::vector<Star> list;
    for (int i = 0; i < 46; ++i) {
        // Multiples under a modulus scatter the stars identically in every frame. fmod keeps the
        // minus sign, hence the wrap: star 1 at t = 20 goes from -23 to 837.
        double x = std::fmod(-8 * t + static_cast<double>((137 * i) % 880), width);
        if (x < 0) x += width;
        const double y = static_cast<double>((59 * i) % 260);
        list.push_back({{x, y}, std::abs(std::sin(i + 1.3 * t)) * 0.4 + 0.35});
    }
    return list;
}

std::vector<RunnerGame::Building> RunnerGame::buildings(double t) {
    std::vector<Building> list;
    for (int i = 0; i < 14; ++i) {
        const double tall = static_cast<double>((47 * i) % 90) + 50;
        // Fourteen buildings 70 apart fill the 980 loop exactly, so spacing survives the wrap; one
        // leaves at -60 and returns at 920, beyond the right edge.
        double x = std::fmod(-30 * t + 70.0 * i, 980.0);
        if (x < -60) x += 980;
        list.push_back({x, tall});
    }
    return list;
}

std::vector<double> RunnerGame::obstacles(double t) {
    std::vector<double> list;
    for (int i = 0; i < 3; ++i)
        list.push_back((width + 100) - std::fmod(230 * t + 330.0 * i, width + 200));
    return list;
}

RunnerGame::Runner RunnerGame::runner(double t) {
    // Negative half waves are cut to 0, so the runner spends about 0.7 s in the air, then as long
    // on the ground.
    const double jump = std::max(std::sin(std::numbers::pi * t * 1.43), 0.0) * 95;
    return {jump, jump > 1 ? 360 * t : 0, {190, ground - 17 - jump}};
}

long long RunnerGame::score(double t) {
    return static_cast<long long>(std::trunc(t * 120)) + 12480;
}

std::string AwayBackground::frameName(int index) {
    char name[32];
    // Zero padding makes name order match frame order: 7 gives frame_00007.png.
    std::snprintf(name, sizeof name, "frame_%05d.png", index);
    return name;
}

} // namespace quillmet
