import QtQuick
import Quillmet.Views

// The short confirmation of an allow or a block: a white mark on a green or
// red disc, the word, and the project.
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
            name: card.store.decisionSymbol
            size: 18
            dark: true
            color: "white"
            secondaryColor: card.store.decisionAllowed ? Theme.colors(true).green : Theme.colors(true).red
        }
        RoleText {
            objectName: "decisionTitle"
            anchors.verticalCenter: parent.verticalCenter
            role: TextRole.Title
            dark: true
            color: "white"
            text: card.store.decisionTitle
        }
        RoleText {
            objectName: "decisionProject"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 480 - 36 - 2 * row.spacing - 22 - 80)
            role: TextRole.Caption
            dark: true
            color: Qt.rgba(1, 1, 1, 0.6)
            maximumLineCount: 1
            elide: Text.ElideRight
            text: card.store.decisionProject
        }
    }
}
