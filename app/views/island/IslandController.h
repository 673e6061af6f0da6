#pragma once

#include "WindowShape.h"

#include "AgentSession.h"
#include "SessionStore.h"
#include "UsageStore.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace quillmet {

class IslandGeometry;
class IslandModel;

// What the island needs of the screen it hangs from, in logical pixels with
// the origin at the top left.
struct IslandScreen {
    QRectF frame;
    QRectF visibleFrame; // the frame less the desktop's panels
    double topInset = 0; // the camera housing's height; 0 without one
};

// Where the island window goes on a screen.
struct IslandPlacement {
    QRect frame;
    bool hasNotch = false;
    double notchHeight = 0;
    // 26 over a camera housing, 25 (the status-bar level) otherwise.
    int level = 25;

    bool operator==(const IslandPlacement&) const = default;
};

// Owns the island window at the top centre of the main screen and decides when
// it is on screen: while the session store has a request or a confirmation to
// show, or the usage store an alert, and "showIsland" is not off. The window is
// frameless, stays on top, never takes the keyboard focus and lets clicks on
// its transparent parts through. Main thread only; lives for the process.
class IslandController : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 480;
    static constexpr int height = 260;
    // Lets the view's removal animation play before the window goes; not scaled
    // by the animation speed.
    static constexpr double hideDelay = 0.5;
    // How long the window stays off screen before its drawing resources (the
    // graphics context, its compiled shaders, the glyph caches) are handed
    // back; a quiet spell, so a run of requests does not rebuild them each time.
    static constexpr double releaseDelay = 30;
    static constexpr const char* enabledKey = "showIsland";

    struct Environment {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<UserDefaults> defaults;
        // The screen the island hangs from; nothing without any screen.
        std::function<std::optional<IslandScreen>()> screen;
        std::function<void(const AgentSession&)> focusTerminal;

        // The session store's clock and defaults, the main screen, TerminalFocus.
        static Environment standard(const SessionStore& store);
    };

    IslandController(SessionStore& store, UsageStore& usage, QObject* parent = nullptr);
    IslandController(SessionStore& store, UsageStore& usage, Environment environment,
                     QObject* parent = nullptr);
    ~IslandController() override;
    IslandController(const IslandController&) = delete;
    IslandController& operator=(const IslandController&) = delete;

    // Flush under a camera housing, else 6 pt under the visible frame's top;
    // centred, x rounded to whole points with halves away from zero.
    static IslandPlacement placement(const IslandScreen& screen);
    // The primary screen, else the first; this desktop has no camera housing.
    static std::optional<IslandScreen> mainScreen();

    QQuickWindow& panel() { return *panel_; }
    QQuickItem* view() const { return view_; }
    IslandGeometry& geometry() { return *geometry_; }
    IslandModel& model() { return *model_; }
    // "showIsland", on unless false is stored; read afresh on every update.
    bool enabled() const;
    bool hidePending() const { return hideWork_ != nullptr; }
    bool releasePending() const { return releaseWork_ != nullptr; }
    int windowLevel() const { return level_; }
    // Where the window takes the pointer, in its own coordinates.
    QRegion inputRegion() const { return inputRegion_; }

public slots:
    // The screens changed (added, removed, resized, panels moved): re-place.
    void screenParametersChanged();

private slots:
    // Follows the view's visible shape.
    void applyInputRegion();

private:
    void position();
    void scheduleUpdate();
    void update(bool visible);
    bool hasSomethingToShow() const;
    void watchScreens();
    void releaseGraphics();

    QPointer<SessionStore> store_;
    QPointer<UsageStore> usage_;
    Environment environment_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<IslandGeometry> geometry_;
    std::unique_ptr<IslandModel> model_;
    std::unique_ptr<QQuickWindow> panel_;
    QQuickItem* view_ = nullptr;
    std::unique_ptr<ScheduledWork> hideWork_;
    std::unique_ptr<ScheduledWork> releaseWork_;
    bool updateQueued_ = false;
    int level_ = 0;
    QRegion inputRegion_;
    // Read each time the island comes on screen.
    WindowShape::Look look_ = WindowShape::Look::translucent;
};

} // namespace quillmet
