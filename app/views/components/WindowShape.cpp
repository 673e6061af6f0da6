#include "WindowShape.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QQuickItem>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

#include <string>

namespace quillmet {
namespace {

bool isTile(const QQuickItem* item) {
    // GlassTile's own pair of properties: what makes a panel tile.
    return item->property("cornerRadius").isValid() && item->property("tinted").isValid();
}

// Walks the tree in scene coordinates, narrowing the clip on the way down. A tile 100 wide under a
// clip that shows 60 of it is listed 60 wide, with its full radius.
void collect(QQuickItem* item, const QRectF& clip, std::vector<WindowShape::Tile>& tiles) {
    // A hidden or nearly transparent item takes its whole subtree with it, since children are
    // drawn with their parent's opacity.
    if (!item->isVisible() || item->opacity() < 0.01) return;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (isTile(item)) {
        const QRectF shown = rect.intersected(clip);
        if (!shown.isEmpty()) tiles.push_back({shown, item->property("cornerRadius").toDouble()});
        return;
    }
    const QRectF inner = item->clip() ? clip.intersected(rect) : clip;
    if (inner.isEmpty()) return;
    for (QQuickItem* child : item->childItems())
        collect(child, inner, tiles);
}

} // namespace

WindowShape::Look WindowShape::look(const QString& platform, std::optional<bool> compositor) {
    // An empty optional does not equal false, so an unknown compositor leaves the window
    // translucent.
    if (platform == QLatin1String("xcb") && compositor == false) return Look::shaped;
    return Look::translucent;
}

std::optional<bool> WindowShape::compositorRunning() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return std::nullopt;
    // The selection is named per screen: screen 0 gives _NET_WM_CM_S0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None;
}

WindowShape::Look WindowShape::current() {
    return look(QGuiApplication::platformName(), compositorRunning());
}

QRegion WindowShape::region(const std::vector<Tile>& tiles) {
    QRegion region;
    for (const Tile& tile : tiles) {
        QPainterPath path;
        path.addRoundedRect(tile.rect, tile.radius, tile.radius);
        // toPolygon rounds to whole pixels, and += forms a union, so overlapping tiles count once.
        region += QRegion(path.toFillPolygon().toPolygon());
    }
    return region;
}

std::vector<WindowShape::Tile> WindowShape::tiles(QQuickItem* root) {
    std::vector<Tile> found;
    if (root == nullptr) return found;
    const QRectF everywhere(-1e6, -1e6, 2e6, 2e6);
    collect(root, everywhere, found);
    return found;
}

void WindowShape::apply(QWindow& window, Look look, const QRegion& region) {
    if (look == Look::translucent) {
        if (!window.mask().isEmpty()) window.setMask(QRegion());
        return;
    }
    const QRegion cut = region.isEmpty() ? QRegion(-1, -1, 1, 1) : region;
    if (window.mask() != cut) window.setMask(cut);
}

} // namespace quillmet
