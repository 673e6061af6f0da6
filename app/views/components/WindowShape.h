#pragma once

#include <QRectF>
#include <QRegion>
#include <QString>

#include <optional>
#include <vector>

class QQuickItem;
class QWindow;

namespace quillmet {

// How the panel and the island keep what lies around their rounded tiles
// clear. With a compositor the window is translucent; an X11 desktop without
// one (no owner of the _NET_WM_CM_S<screen> selection) paints transparent
// pixels black, so there the window is cut to its tiles' outline instead.
class WindowShape {
public:
    WindowShape() = delete;

    enum class Look { translucent, shaped };

    // One rounded tile in window coordinates.
    struct Tile {
        QRectF rect;
        double radius = 0;

        bool operator==(const Tile&) const = default;
    };

    // `compositor`: whether an X11 compositing manager runs, none when unknown.
    // Only xcb without one is shaped: Wayland is its own compositor, and the
    // other platforms (offscreen rendering among them) draw no desktop.
    static Look look(const QString& platform, std::optional<bool> compositor);
    // The X11 answer for the application's display; none on other platforms.
    static std::optional<bool> compositorRunning();
    // The look for this process now.
    static Look current();

    // The union of the tiles' rounded outlines, in whole pixels.
    static QRegion region(const std::vector<Tile>& tiles);
    // The panel's tiles below `root` as they show now, each cut to the clipping
    // items around it; a tile's own inner tiles are not listed.
    static std::vector<Tile> tiles(QQuickItem* root);

    // Cuts `window` to `region` when shaped; removes any cut when translucent.
    // An empty region is one pixel outside the window (no mask at all would
    // show the whole window, and a pixel inside it would show as a black dot).
    static void apply(QWindow& window, Look look, const QRegion& region);
};

} // namespace quillmet
