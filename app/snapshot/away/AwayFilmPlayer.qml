import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The fake video player at film time `t`: a sunset over three drifting
// ridges, with the player's controls at the bottom.
Item {
    id: player

    property real t: 0
    readonly property var ridges: DemoAwayScript.ridges(t)
    readonly property point sun: DemoAwayScript.sunOffset(t)
    readonly property real progress: DemoAwayScript.playerProgress(t)

    width: 860
    height: 408

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.36, 0.28, 0.62, 1) }
            GradientStop { position: 0.5; color: Qt.rgba(0.82, 0.42, 0.62, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.98, 0.62, 0.42, 1) }
        }
    }

    Rectangle {
        width: 120
        height: 120
        radius: 60
        antialiasing: true
        x: (player.width - width) / 2 + player.sun.x
        y: player.height - height + player.sun.y
        color: Qt.rgba(1, 0.86, 0.62, 1)
    }

    Repeater {
        model: [Qt.rgba(0.55, 0.33, 0.55, 0.85), Qt.rgba(0.36, 0.22, 0.43, 1), Qt.rgba(0.18, 0.12, 0.25, 1)]
        Ridge {
            required property int index
            required property color modelData
            anchors.fill: parent
            phase: player.ridges[index].phase
            waves: player.ridges[index].waves
            amplitude: player.ridges[index].amplitude
            base: player.ridges[index].base
            color: modelData
        }
    }

    Item {
        id: controls
        anchors.bottom: parent.bottom
        width: parent.width
        height: column.height + 40 + 16

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.55) }
            }
        }

        Column {
            id: column
            x: 22
            y: 40
            width: parent.width - 44
            spacing: 10

            Item {
                width: parent.width
                height: 4
                Rectangle { width: parent.width; height: 4; radius: 2; color: Qt.rgba(1, 1, 1, 0.3) }
                Rectangle { width: 816 * player.progress; height: 4; radius: 2; color: "white" }
                Rectangle {
                    x: 816 * player.progress - 6
                    y: -4
                    width: 12
                    height: 12
                    radius: 6
                    antialiasing: true
                    color: "white"
                }
            }

            Item {
                width: parent.width
                height: 20

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 18
                    Glyph { name: "pause.fill"; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Glyph { name: "forward.fill"; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Glyph { name: "speaker.wave.2.fill"; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: DemoAwayScript.playerElapsed(player.t)
                        font: DemoSceneScript.font("digits", 14, Font.DemiBold)
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 18
                    Rectangle {
                        width: badge.width + 10
                        height: badge.height + 2
                        radius: 3
                        color: "transparent"
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.8)
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            id: badge
                            anchors.centerIn: parent
                            text: "4K"
                            font: DemoSceneScript.font("sans", 11, Font.Bold)
                            color: "white"
                        }
                    }
                    Glyph { name: "pip.enter"; size: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Glyph {
                        name: "arrow.up.left.and.arrow.down.right"
                        size: 14
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
}
