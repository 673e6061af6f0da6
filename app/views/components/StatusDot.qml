import QtQuick
import QtQuick.Window
import Quillmet.Views

// The 7 pt dot of an agent state. The two waiting states carry a ring that,
// unless reduce motion is on, keeps growing to 2.1 times the dot while fading
// out, every 1.6 s; it starts when the dot comes on screen waiting, or when a
// dot already on screen turns to waiting, and stops if reduce motion comes on.
Item {
    id: dot

    property int agentState: AgentState.Idle
    property bool reduceMotion: Accessibility.reduceMotion
    property bool dark: Theme.dark
    // Set when the ring first pulses, and kept while the dot is on screen.
    property bool pulse: false

    readonly property bool hasRing: Theme.hasRing(agentState)
    readonly property bool pulses: hasRing && !reduceMotion
    // Shown in a window that is itself on screen: nothing moves in a hidden one.
    readonly property bool onScreen: dot.visible && (Motion.offscreen || (dot.Window.window !== null && dot.Window.window.visible))

    implicitWidth: 7
    implicitHeight: 7

    Rectangle {
        id: ring
        objectName: "ring"
        visible: dot.hasRing
        // A 1 pt stroke centred on the dot's edge.
        x: (dot.width - width) / 2
        y: (dot.height - height) / 2
        width: dot.width + 1
        height: dot.height + 1
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.ringColor(dot.agentState, dot.dark)
        // Grows to 2.1 times the dot while fading out, in the pulse's steps.
        scale: 1 + 1.1 * dot.pulseStep
        opacity: 1 - dot.pulseStep
    }

    Rectangle {
        objectName: "dot"
        anchors.fill: parent
        radius: width / 2
        color: Theme.stateColor(dot.agentState, dot.dark)
    }

    // 0…1 across one pulse, eased. The ring follows it in 24 steps: the ring
    // is redrawn when it has visibly moved, not on every frame.
    property real pulseProgress: 0
    readonly property real pulseStep: pulse ? Motion.stepped(pulseProgress, 24) : 0

    // Coming back on screen starts the pulse again, as coming on screen did.
    NumberAnimation {
        id: pulsing
        running: dot.pulse && dot.onScreen
        loops: Animation.Infinite
        target: dot
        property: "pulseProgress"
        from: 0
        to: 1
        duration: 1600
        easing: Motion.easeOut
    }

    function follow() {
        if (pulses) {
            pulse = true;
        } else if (reduceMotion && pulse) {
            pulse = false;
            pulseProgress = 0;
        }
    }

    onPulsesChanged: follow()
    Component.onCompleted: follow()
}
