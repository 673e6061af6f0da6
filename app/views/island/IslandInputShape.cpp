#include "IslandInputShape.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdint>
#include <dlfcn.h>
#include <vector>

namespace quillmet {
namespace {

// The X shape extension's input-shape request, as libxcb-shape declares it.
// The xcb platform plugin links that library already; it is looked up at run
// time so that the application builds without its development files.
struct XcbRectangle {
    int16_t x, y;
    uint16_t width, height;
};
struct XcbCookie {
    unsigned int sequence;
};
using ShapeRectangles = XcbCookie (*)(void* connection, uint8_t operation, uint8_t kind, uint8_t ordering,
                                      uint32_t window, int16_t x, int16_t y, uint32_t count,
                                      const XcbRectangle* rectangles);
using Flush = int (*)(void* connection);

constexpr uint8_t shapeSet = 0;      // XCB_SHAPE_SO_SET
constexpr uint8_t shapeInput = 2;    // XCB_SHAPE_SK_INPUT
constexpr uint8_t unsortedOrder = 0; // XCB_CLIP_ORDERING_UNSORTED

template <typename Function> Function symbol(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

bool applyX11(QWindow& window, const QRegion& region) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    static const auto shapeRectangles = symbol<ShapeRectangles>("libxcb-shape.so.0", "xcb_shape_rectangles");
    static const auto flush = symbol<Flush>("libxcb.so.1", "xcb_flush");
    if (!shapeRectangles || !flush) return false;

    // The shape is in the window's device pixels.
    const double ratio = window.devicePixelRatio();
    std::vector<XcbRectangle> rectangles;
    for (const QRect& rect : region) {
        const QRect device(
            QPoint(qRound(rect.left() * ratio), qRound(rect.top() * ratio)),
            QPoint(qRound((rect.right() + 1) * ratio) - 1, qRound((rect.bottom() + 1) * ratio) - 1));
        if (device.isEmpty()) continue;
        rectangles.push_back({static_cast<int16_t>(device.x()), static_cast<int16_t>(device.y()),
                              static_cast<uint16_t>(device.width()), static_cast<uint16_t>(device.height())});
    }
    // No rectangles: no input anywhere.
    shapeRectangles(x11->connection(), shapeSet, shapeInput, unsortedOrder,
                    static_cast<uint32_t>(window.winId()), 0, 0, static_cast<uint32_t>(rectangles.size()),
                    rectangles.data());
    flush(x11->connection());
    return true;
}

} // namespace

bool IslandInputShape::apply(QWindow& window, const QRegion& region) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return applyX11(window, region);
    // An empty mask is no mask at all: one pixel stands for "nowhere".
    window.setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
    return true;
}

} // namespace quillmet
