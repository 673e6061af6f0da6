import QtQuick
import Quillmet.Views

// The short confirmation of a brake chosen on a usage alert: pause on orange
// or finish on blue, what will happen, and how many agents it reached.
Item {
    id: card

    required property QtObject store // an IslandModel
    property real topInset: 0

    implicitWidth: Math.min(480, row.implicitWidth + 36)
    implicitHeight: row.implicitHeight + topInset + 10 + 10

    Row {
        id: row
        x: 18
        y: card.topInset + 10
        spacing: 10

        Glyph {
            anchors.verticalCenter: parent.verticalCenter
            name: card.store.choiceSymbol
            size: 18
            dark: true
            color: "white"
            secondaryColor: card.store.choicePause ? Theme.colors(true).orange : Theme.colors(true).blue
        }
        RoleText {
            objectName: "choiceTitle"
            anchors.verticalCenter: parent.verticalCenter
            role: TextRole.Title
            dark: true
            color: "white"
            text: card.store.choiceTitle
        }
        RoleText {
            objectName: "choiceCount"
            anchors.verticalCenter: parent.verticalCenter
            role: TextRole.Caption
            dark: true
            color: Qt.rgba(1, 1, 1, 0.6)
            text: card.store.choiceCount
        }
    }
}
