import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Quillmet.Views

// A 2 pt line with a blue band sweeping across it every 1.8 s. The phase comes
// from the clock, so every activity line on screen sweeps in step. With reduce
// motion, a still half-transparent blue capsule.
Item {
    id: line

    property bool reduceMotion: Accessibility.reduceMotion
    property bool dark: Theme.dark
    // 0…1 across one sweep.
    property real phase: 0

    readonly property var colors: Theme.colors(dark)
    // Shown in a window that is itself on screen: nothing moves in a hidden one.
    readonly property bool onScreen: line.visible && (Motion.offscreen || (line.Window.window !== null && line.Window.window.visible))

    Layout.fillWidth: true
    implicitWidth: 120
    implicitHeight: 2

    function tick() {
        phase = ((Date.now() / 1000) % 1.8) / 1.8;
    }

    Rectangle {
        objectName: "still"
        visible: line.reduceMotion
        anchors.fill: parent
        radius: height / 2
        color: Theme.withOpacity(line.colors.blue, 0.5)
    }

    ActivityLineBand {
        id: band
        width: line.width
        phase: line.phase
    }

    Item {
        id: sweep
        objectName: "sweep"
        visible: !line.reduceMotion
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: line.colors.tertiaryFill
        }
        // Only the band's part on the line, already cut to its capsule.
        Rectangle {
            visible: band.visibleWidth > 0
            x: band.x
            width: band.visibleWidth
            height: line.height
            radius: height / 2
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Theme.withOpacity(line.colors.blue, band.startOpacity) }
                GradientStop { position: band.peak; color: Theme.withOpacity(line.colors.blue, band.peakOpacity) }
                GradientStop { position: 1; color: Theme.withOpacity(line.colors.blue, band.endOpacity) }
            }
        }
    }

    // At most 30 redraws a second, and none while still or hidden.
    Timer {
        interval: 34
        repeat: true
        running: !line.reduceMotion && line.onScreen
        triggeredOnStart: true
        onTriggered: line.tick()
    }
}
