import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The notification card that says the agent is done: 350 wide, fixed texts,
// the same look in both schemes.
Item {
    id: banner

    width: 350
    height: row.height + 24

    // Shadow plates, farthest first, not blurred.
    Rectangle {
        x: -8; y: -8 + 12
        width: banner.width + 16; height: banner.height + 16
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.04)
    }
    Rectangle {
        x: -3; y: -3 + 6
        width: banner.width + 6; height: banner.height + 6
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.06)
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        antialiasing: true
        color: Qt.rgba(0.97, 0.97, 0.97, 1)
        border.width: 0.6
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }

    Row {
        id: row
        x: 12
        y: 12
        width: banner.width - 24
        spacing: 11

        AppMark { size: 38 }

        Column {
            width: row.width - 38 - row.spacing
            spacing: 2

            Item {
                width: parent.width
                height: project.height
                Text {
                    id: project
                    text: "landing-site"
                    font: DemoSceneScript.font("sans", 13, Font.DemiBold)
                    color: Qt.rgba(0.1, 0.1, 0.1, 1)
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "now"
                    font: DemoSceneScript.font("sans", 11.5)
                    color: Qt.rgba(0.45, 0.45, 0.45, 1)
                }
            }
            Text {
                text: "Claude Code is done"
                font: DemoSceneScript.font("sans", 12.5, Font.Medium)
                color: Qt.rgba(0.1, 0.1, 0.1, 1)
            }
            Text {
                width: parent.width
                text: "“Ship the pricing page and push it to main”"
                font: DemoSceneScript.font("sans", 12.5)
                color: Qt.rgba(0.4, 0.4, 0.4, 1)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
