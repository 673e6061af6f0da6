import QtQuick
import Qt5Compat.GraphicalEffects

// One glow of the demo wallpapers: a disc `diameter` wide (no taller than its
// wallpaper), its edge blurred over `blur`, centred on the wallpaper and moved
// by (dx, dy). Drawn as a radial fade, which looks like the blurred disc and
// costs far less.
RadialGradient {
    id: glow

    property Item wallpaper: parent
    property real diameter: 0
    property real blur: 0
    property real dx: 0
    property real dy: 0
    property color tint: "white"
    property real strength: 1

    readonly property real disc: Math.min(diameter, wallpaper ? wallpaper.height : diameter)
    readonly property real outer: disc / 2 + blur

    width: 2 * outer
    height: width
    x: ((wallpaper ? wallpaper.width : 0) - width) / 2 + dx
    y: ((wallpaper ? wallpaper.height : 0) - height) / 2 + dy
    horizontalRadius: outer
    verticalRadius: outer
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.strength) }
        GradientStop {
            position: Math.max(0, (glow.disc / 2 - glow.blur) / glow.outer)
            color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.strength * 0.92)
        }
        GradientStop {
            position: glow.outer > 0 ? (glow.disc / 2) / glow.outer : 0
            color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, glow.strength * 0.5)
        }
        GradientStop { position: 1; color: Qt.rgba(glow.tint.r, glow.tint.g, glow.tint.b, 0) }
    }
}
