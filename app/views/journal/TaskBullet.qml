import QtQuick
import QtQuick.Shapes
import Quillmet.Views

// The round state mark of a task, 18 × 18: a spinning blue arc while it runs,
// a dash when it was interrupted, and for a done task a ring that gives way to
// a blue disc with a check drawn over it once `checked`.
Item {
    id: bullet

    // 0 running, 1 done, 2 interrupted.
    property int bulletState: 0
    property bool checked: false
    // The ring and the disc follow a change of `checked` with the row's spring.
    property bool springing: false
    // The check is drawn on a change of `checked`; off while the row is made.
    property bool live: false
    property bool reduceMotion: Accessibility.reduceMotion
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)
    readonly property bool running: bulletState === 0
    readonly property bool done: bulletState === 1
    readonly property bool interrupted: bulletState === 2

    implicitWidth: 18
    implicitHeight: 18

    // The ring, inside the square's circle.
    Rectangle {
        objectName: "ring"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.5
        border.color: bullet.running ? Theme.withOpacity(bullet.colors.blue, 0.25)
                    : bullet.interrupted ? Theme.withOpacity(bullet.colors.secondary, 0.5)
                    : Theme.withOpacity(bullet.colors.secondary, 0.45)
        opacity: bullet.done && bullet.checked ? 0 : 1
        Behavior on opacity {
            enabled: bullet.springing
            MotionSpring { response: 0.4 }
        }
    }

    // Running: an arc on the circle's outline, turning once every 1.2 s.
    Item {
        id: spinner
        objectName: "spinner"
        visible: bullet.running
        anchors.fill: parent
        rotation: bullet.reduceMotion ? 0 : angle
        property real angle: -90

        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: bullet.colors.blue
                strokeWidth: 1.5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: spinner.width / 2
                    centerY: spinner.height / 2
                    radiusX: spinner.width / 2
                    radiusY: spinner.height / 2
                    // With reduce motion a still arc from the top; else the turning one.
                    startAngle: bullet.reduceMotion ? -90 : 0
                    sweepAngle: (bullet.reduceMotion ? 0.3 : 0.28) * 360
                }
            }
        }

        // At most 30 redraws a second, and none while still or hidden.
        Timer {
            interval: 33
            repeat: true
            running: bullet.running && !bullet.reduceMotion && bullet.visible
            triggeredOnStart: true
            onTriggered: spinner.angle = JournalGeometry.spinnerAngle()
        }
    }

    // Interrupted: a short bar.
    Rectangle {
        objectName: "dash"
        visible: bullet.interrupted
        anchors.centerIn: parent
        width: 7
        height: 1.5
        radius: height / 2
        color: bullet.colors.secondary
    }

    // Done: the blue disc and its check.
    Rectangle {
        objectName: "disc"
        visible: bullet.done
        anchors.fill: parent
        radius: width / 2
        scale: bullet.checked ? 1 : 0.4
        opacity: bullet.checked ? 1 : 0
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.lighter(bullet.colors.blue, 1.25) }
            GradientStop { position: 1; color: bullet.colors.blue }
        }
        Behavior on scale {
            enabled: bullet.springing
            MotionSpring { response: 0.4 }
        }
        Behavior on opacity {
            enabled: bullet.springing
            MotionSpring { response: 0.4 }
        }
    }

    CheckShape {
        objectName: "check"
        visible: bullet.done && trim > 0
        anchors.centerIn: parent
        width: 9
        height: 9
        lineWidth: 1.8
        strokeColor: "white"
        trim: bullet.checked ? 1 : 0
        Behavior on trim {
            enabled: bullet.live && !bullet.reduceMotion
            SequentialAnimation {
                PauseAnimation { duration: 120 }
                NumberAnimation { duration: 280; easing: Motion.easeOut }
            }
        }
    }
}
