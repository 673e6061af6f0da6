#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QQuickItem;
class QQuickRenderControl;
class QQuickWindow;

namespace quillmet {

// The one off-screen host of snapshot mode: a Qt Quick window rendered by the
// OpenGL scene graph into a texture, never shown on any screen, so shader
// effects (blur, shadows) are drawn as on screen. Main thread only.
class SnapshotRunHost {
public:
    // Throws Error when no OpenGL context can be made (no display).
    SnapshotRunHost();
    ~SnapshotRunHost();
    SnapshotRunHost(const SnapshotRunHost&) = delete;
    SnapshotRunHost& operator=(const SnapshotRunHost&) = delete;

    QQuickWindow& window() { return *window_; }
    // Puts `root` in the window. The host owns it from then on and lets it go
    // before its window, whatever ends the host (an exception too).
    void setRoot(std::unique_ptr<QQuickItem> root);
    QQuickItem* root() const { return root_.get(); }
    // The root's size in points, as it lays itself out now.
    QSizeF fittingSize() const;

    // Lays the root out as a window does before it draws: polishes until the
    // layouts change nothing more, then sizes the window to the root.
    void layOut();
    // The sizes that tell whether the view has come to rest: the root's and
    // that of its `content` item (the panel or the island), when it has one.
    std::vector<QSizeF> watchedSizes() const;
    // Plays the view's animations ahead through `advance` (animation
    // milliseconds), one tick at a time, laying it out after each, until its
    // watched sizes have held for `quietMs` (at most `limitMs`): the view as it
    // stands once its entrance is over. Returns the milliseconds played.
    int settle(const std::function<void(int)>& advance, int tickMs, int quietMs, int limitMs);

    // The root drawn now at `scale` pixels per point (the screen's own when
    // none), each side truncated to whole pixels. A null image when the size
    // is empty or the drawing fails.
    QImage grab(std::optional<double> scale = std::nullopt);

    // The primary screen's pixels per point.
    static double backingScale();

private:
    struct Target;

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QQuickRenderControl> control_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<Target> target_;
    std::unique_ptr<QQuickItem> root_;
};

} // namespace quillmet
