import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The caption pill that names what the user is doing: 0 the video, 1 the
// chat, 2 the game (above 2, the game's row). Fixed English texts.
Item {
    id: caption

    property int app: 0

    implicitWidth: row.width + 28
    implicitHeight: 34
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(0.13, 0.12, 0.18, 0.86)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        Glyph {
            name: DemoAwayScript.captionSymbol(caption.app)
            size: 13
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "captionText"
            text: DemoAwayScript.captionText(caption.app)
            font: DemoSceneScript.font("sans", 13, Font.DemiBold)
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "·"
            font: DemoSceneScript.font("sans", 13, Font.DemiBold)
            color: Qt.rgba(1, 1, 1, 0.5)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: "Quillmet keeps watch"
            font: DemoSceneScript.font("sans", 13, Font.DemiBold)
            color: Qt.rgba(1, 1, 1, 0.7)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
