#pragma once

#include <QRegion>

class QWindow;

namespace quillmet {

// Where a window takes the pointer: inside `region` (in the window's logical
// coordinates) and nowhere else, so clicks on its transparent parts reach the
// windows below. What is drawn is not clipped. Under X11 this is the window's
// input shape; elsewhere the platform's window mask, which Wayland
// compositors apply to input only.
class IslandInputShape {
public:
    IslandInputShape() = delete;

    // Returns false when the platform could not be told.
    static bool apply(QWindow& window, const QRegion& region);
};

} // namespace quillmet
