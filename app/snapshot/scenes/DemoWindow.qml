import QtQuick
import Qt5Compat.GraphicalEffects
import Quillmet.Views
import Quillmet.Snapshot

// The away film's fake application window: 860 × 440, a 32 pt title bar over
// an 860 × 408 content area, rounded, with flat shadow plates behind it.
Item {
    id: window

    property string title: ""
    property Component content: null

    width: 860
    height: 440

    // Shadow plates, farthest first, not blurred.
    Repeater {
        model: [{grow: 20, down: 22, opacity: 0.04}, {grow: 12, down: 16, opacity: 0.06},
                {grow: 6, down: 10, opacity: 0.06}]
        Rectangle {
            required property var modelData
            x: -modelData.grow
            y: -modelData.grow + modelData.down
            width: window.width + 2 * modelData.grow
            height: window.height + 2 * modelData.grow
            radius: 12
            color: Qt.rgba(0, 0, 0, modelData.opacity)
        }
    }

    Item {
        id: body
        anchors.fill: parent
        visible: false

        Rectangle {
            width: parent.width
            height: 32
            color: Qt.rgba(0.13, 0.13, 0.16, 1)

            Text {
                anchors.centerIn: parent
                text: window.title
                font: DemoSceneScript.font("sans", 12.5, Font.Medium)
                color: Qt.rgba(1, 1, 1, 0.6)
                textFormat: Text.PlainText
            }
            Row {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Repeater {
                    model: [Qt.rgba(1, 0.37, 0.34, 1), Qt.rgba(1, 0.74, 0.18, 1), Qt.rgba(0.16, 0.79, 0.25, 1)]
                    Rectangle {
                        required property color modelData
                        width: 12
                        height: 12
                        radius: 6
                        color: modelData
                    }
                }
            }
        }

        Loader {
            // A hidden window draws nothing, so its content is not kept up to date.
            active: window.visible
            y: 32
            width: 860
            height: 408
            clip: true
            sourceComponent: window.content
        }
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: 12
        antialiasing: true
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: body
        maskSource: mask
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        antialiasing: true
        border.width: 0.6
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }
}
