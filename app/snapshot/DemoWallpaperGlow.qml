import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// One glow of the demo wallpapers: a disc `frameWidth` wide (no taller than its
// wallpaper) of `tint` at `strength`, blurred by `blur` with the scenes'
// Gaussian blur, centred on the wallpaper and moved by (dx, dy).
DemoBlurredDisc {
    id: glow

    property Item wallpaper: parent
    property real frameWidth: 0
    property real dx: 0
    property real dy: 0
    property color tint: "white"
    property real strength: 1

    diameter: Math.min(frameWidth, wallpaper ? wallpaper.height : frameWidth)
    color: Qt.rgba(tint.r, tint.g, tint.b, strength)

    width: diameter + 2 * margin
    height: width
    x: ((wallpaper ? wallpaper.width : 0) - width) / 2 + dx
    y: ((wallpaper ? wallpaper.height : 0) - height) / 2 + dy
}
