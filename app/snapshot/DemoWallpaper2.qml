import QtQuick
import Qt5Compat.GraphicalEffects
import Quillmet.Snapshot

// The demo desktops' wallpaper: a soft lilac gradient with a purple and a blue
// glow. It fills the size it is given; the scenes draw it from
// DemoWallpaperCache, rendered once.
Item {
    id: wallpaper

    property bool dark: false

    clip: true

    LinearGradient {
        anchors.fill: parent
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0; color: wallpaper.dark ? Qt.rgba(0.10, 0.09, 0.17, 1) : Qt.rgba(0.96, 0.95, 0.99, 1) }
            GradientStop { position: 1; color: wallpaper.dark ? Qt.rgba(0.17, 0.14, 0.27, 1) : Qt.rgba(0.86, 0.83, 0.97, 1) }
        }
    }

    // DemoPalette.purple.
    DemoWallpaperGlow {
        frameWidth: 620
        blur: 130
        dx: 300
        dy: -40
        tint: Qt.rgba(0.408, 0.314, 0.91, 1)
        strength: wallpaper.dark ? 0.45 : 0.28
    }

    DemoWallpaperGlow {
        frameWidth: 500
        blur: 120
        dx: -340
        dy: 260
        tint: Qt.rgba(0.55, 0.75, 1.0, 1)
        strength: wallpaper.dark ? 0.2 : 0.35
    }
}
