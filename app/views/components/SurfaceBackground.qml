import QtQuick
import Quillmet.Views

// The background of a Surface: a rounded rectangle of radius 12 in the quaternary
// fill and, with a tint, the same shape in the tint at 0.1 over it.
Item {
    id: background

    property var tint: null
    property bool dark: Theme.dark

    readonly property bool tinted: tint !== null && tint !== undefined

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.colors(background.dark).quaternaryFill
    }

    Rectangle {
        objectName: "tintLayer"
        anchors.fill: parent
        radius: 12
        visible: background.tinted
        color: background.tinted ? background.tint : "transparent"
        opacity: 0.1
    }
}
