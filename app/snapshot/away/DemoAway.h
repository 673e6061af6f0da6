#pragma once

#include "DemoClock.h"
#include "DemoScene.h"

#include <string>
#include <vector>

namespace quillmet {

// The away film's timeline: the camera's three shots, the switches between
// the three fake applications, the banner and the pointer. Both layers take
// their camera from here, so they stay aligned when joined.
class AwayScript {
public:
    AwayScript() = delete;

    // The film's timing curve, cubic-bezier(0.45, 0, 0.2, 1).
    static constexpr TimingCurve curve{0.45, 0, 0.2, 1};

    struct Shot {
        double from, to, scale;
        ScenePoint anchor; // unit point of the frame
    };
    static const std::vector<Shot>& shots();

    struct Switch {
        double at;
        int to; // index into appNames()
    };
    static const std::vector<Switch>& switches();

    struct App {
        std::string name;
        std::vector<std::string> menus;
        std::string title; // its background window's title
    };
    // Video, Chat, Game.
    static const std::vector<App>& appNames();

    struct Camera {
        double zoom;
        ScenePoint anchor;
        friend bool operator==(const Camera&, const Camera&) = default;
    };
    static Camera camera(double t);
    // The background's blur radius in points.
    static double backgroundBlur(double t);

    struct Window {
        int app;
        double opacity, scale;
        friend bool operator==(const Window&, const Window&) = default;
    };
    // The windows to draw, back to front.
    static std::vector<Window> apps(double t);

    // The done banner's progress: 0 hidden, overshooting 1 on the way in.
    static double banner(double t);
    // The overlay pointer's opacity.
    static double cursorOpacity(double t);

    // The application the overlay's menu bar and caption name: it changes
    // half way through each cross-fade.
    static int frontApp(double t);
};

// The foreground layer's pieces that are plain geometry.
class AwayOverlay {
public:
    AwayOverlay() = delete;

    static constexpr double width = 1024, height = 576;

    // The banner's horizontal shift and opacity at progress b.
    static double bannerShift(double b) { return (1 - b) * 380; }
    static double bannerOpacity(double b);

    struct Caption {
        std::string symbol; // a system symbol name
        std::string text;
    };
    // The caption row for the application in front; above 2 the last row.
    static Caption caption(int app);
    static constexpr std::string_view captionTail = "Quillmet keeps watch";
};

// The mouse arrow that clicks the island's Allow button in the away film.
class AwayCursor {
public:
    AwayCursor() = delete;

    static constexpr ScenePoint from{820, 430};
    // Where the Allow button is drawn when its place is not known.
    static constexpr ScenePoint pressPoint{656, 176};

    static double progress(double t);
    // The arrow's tip, from `from` to `press`, and the image's centre (8
    // right, 10 below the tip).
    static ScenePoint tip(double t, ScenePoint press = pressPoint);
    static ScenePoint center(double t, ScenePoint press = pressPoint);
    static double scale(double t) { return t > 3.45 && t < 3.65 ? 0.85 : 1.0; }
};

// The video player's mountains: a wave of two frequencies over a band.
struct Ridge {
    double phase, waves, amplitude, base;

    // The closed outline for a width × height rectangle at the origin: the
    // start point, the wave points every 4 pt, the end point.
    std::vector<ScenePoint> path(double width, double height) const;
};

class FilmPlayer {
public:
    FilmPlayer() = delete;

    static constexpr double barWidth = 816; // the content less the padding

    static std::vector<Ridge> ridges(double t);
    // The sun's offset from its bottom-centre place.
    static ScenePoint sunOffset(double t) { return {150, 3 * t - 150}; }
    static double progress(double t) { return 0.41 + 0.004 * t; }
    // "12:48 / 31:05" at t = 0.
    static std::string elapsed(double t);
};

class ChatApp {
public:
    ChatApp() = delete;

    static constexpr DemoPalette::Color pink{0.93, 0.45, 0.55, 1};

    struct Message {
        int id;
        double at;
        std::string name;
        DemoPalette::Color color;
        std::string text;
    };
    static const std::vector<Message>& messages();
    // The messages whose time has come, in order.
    static std::vector<Message> visibleMessages(double t);
    static double messageOpacity(const Message& message, double t);
    static bool typingVisible(double t) { return t > 7.8 && t < 9.2; }
    static std::vector<std::string> channels() { return {"launch", "design", "engineering", "random"}; }
    // The avatar's letter: the name's first character.
    static std::string initial(const std::string& name);
};

class RunnerGame {
public:
    RunnerGame() = delete;

    static constexpr double width = 860, height = 408, ground = 0.78 * 408;

    struct Star {
        ScenePoint center;
        double opacity;
    };
    static std::vector<Star> stars(double t);

    struct Building {
        double x, height; // centre x; it stands on the ground line
    };
    static std::vector<Building> buildings(double t);
    // The obstacles' centre x.
    static std::vector<double> obstacles(double t);

    struct Runner {
        double jump;     // points above the ground
        double rotation; // degrees
        ScenePoint center;
    };
    static Runner runner(double t);
    static long long score(double t);
};

// The background layer's frames.
class AwayBackground {
public:
    AwayBackground() = delete;

    static constexpr int frameCount = 936;
    static constexpr double fps = 60;
    static double frameTime(int index) { return index / fps; }
    static std::string frameName(int index);
    // The content of "fps.txt".
    static std::string fpsText() { return "60.0"; }
    // The windows' frame within the layer.
    static constexpr double windowWidth = 860, windowHeight = 440, windowTop = 60;
};

} // namespace quillmet
