import QtQuick
import Qt5Compat.GraphicalEffects
import Quillmet.Snapshot

// The backdrop behind plain panel and island shots: a diagonal gradient with a
// warm and a blue glow.
Item {
    id: wallpaper

    property bool dark: false

    clip: true

    LinearGradient {
        anchors.fill: parent
        start: Qt.point(0, 0)
        end: Qt.point(width, height)
        gradient: Gradient {
            GradientStop { position: 0; color: wallpaper.dark ? Qt.rgba(0.08, 0.10, 0.22, 1) : Qt.rgba(0.62, 0.75, 0.98, 1) }
            GradientStop { position: 1; color: wallpaper.dark ? Qt.rgba(0.20, 0.07, 0.20, 1) : Qt.rgba(0.98, 0.78, 0.70, 1) }
        }
    }

    DemoWallpaperGlow {
        frameWidth: 320
        blur: 90
        dx: 140
        dy: -120
        tint: Qt.rgba(0.95, 0.45, 0.35, 1)
        strength: wallpaper.dark ? 0.45 : 0.55
    }

    DemoWallpaperGlow {
        frameWidth: 360
        blur: 100
        dx: -150
        dy: 260
        tint: Qt.rgba(0.30, 0.55, 1.0, 1)
        strength: 0.5
    }
}
