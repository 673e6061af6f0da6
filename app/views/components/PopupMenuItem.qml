import QtQuick
import QtQuick.Templates as T
import Quillmet.Views

// An item of a PopupMenu; a destructive one is drawn in red. With `markable`,
// a column at its start holds a check mark while `marked` (the current choice
// of a picker).
T.MenuItem {
    id: item

    property bool destructive: false
    property bool markable: false
    property bool marked: false
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)
    readonly property color ink: highlighted && enabled ? "white" : destructive ? colors.red : colors.primary

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: visible ? 24 : 0
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true

    contentItem: Item {
        readonly property real markWidth: item.markable ? 16 : 0

        implicitWidth: markWidth + label.implicitWidth
        implicitHeight: label.implicitHeight

        Glyph {
            anchors.verticalCenter: parent.verticalCenter
            visible: item.markable
            name: "checkmark"
            size: 10
            dark: item.dark
            color: item.ink
            opacity: item.marked ? 1 : 0
        }
        Text {
            id: label
            x: parent.markWidth
            width: parent.width - x
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            textFormat: Text.PlainText
            font: TextRole.system(13)
            color: item.ink
            opacity: item.enabled ? 1 : 0.4
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        radius: 5
        color: item.highlighted && item.enabled ? item.colors.blue : "transparent"
    }
}
