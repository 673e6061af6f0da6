import QtQuick
import QtQuick.Window
import Quillmet.Views
import QtQuick.Controls

// The request's countdown: an orange arc from 12 o'clock, clockwise, over a
// faint track, with the seconds left in the middle; redrawn every 0.25 s. It
// only displays: the time-out itself is the session store's.
Item {
    id: ring

    property date start
    property date end
    // Something with now() giving the current time; the system's time without it.
    property var clock: null

    // Shown in a window that is itself on screen: nothing moves in a hidden one.
    readonly property bool onScreen: ring.visible && (Motion.offscreen || (ring.Window.window !== null && ring.Window.window.visible))

    implicitWidth: 26
    implicitHeight: 26

    CountdownRingState {
        id: reading
        start: ring.start
        end: ring.end
    }

    // The arc follows each new reading linearly over one tick, at the island's speed.
    property real shown: reading.fraction
    Behavior on shown {
        NumberAnimation { duration: Motion.scaled(250) }
    }
    readonly property real arcRadius: 11.75
    // The arc as drawn: in steps of a quarter pixel along the circle, so the
    // slow glide of a long countdown redraws the ring only when it shows.
    readonly property real drawn: Motion.stepped(ring.shown, Math.ceil(2 * Math.PI * ring.arcRadius * 4 * Math.max(1, ring.Screen.devicePixelRatio)))

    Timer {
        interval: 250
        repeat: true
        running: ring.onScreen
        triggeredOnStart: true
        onTriggered: reading.now = ring.clock ? ring.clock.now() : new Date()
    }

    CountdownArc {
        anchors.fill: parent
        trackColor: Qt.rgba(1, 1, 1, 0.14)
        arcColor: Theme.colors(true).orange
        lineWidth: 2.5
        radius: ring.arcRadius
        fraction: ring.drawn
    }

    Text {
        anchors.centerIn: parent
        text: reading.number
        font: TextRole.systemDigits(9.5, Font.DemiBold)
        color: Qt.rgba(1, 1, 1, 0.85)
        textFormat: Text.PlainText
    }

    HoverHandler {
        id: hover
    }
    Accessible.role: Accessible.ProgressBar
    Accessible.name: reading.help
    HelpTip {
        text: reading.help
        shown: hover.hovered
        dark: true
    }
}
