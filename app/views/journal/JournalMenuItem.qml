import QtQuick
import QtQuick.Templates as T
import Quillmet.Views

// An item of the journal tab's menus; a destructive one is drawn in red.
T.MenuItem {
    id: item

    property bool destructive: false
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: visible ? 24 : 0
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true

    contentItem: Text {
        text: item.text
        textFormat: Text.PlainText
        font: TextRole.system(13)
        color: item.highlighted && item.enabled ? "white" : item.destructive ? item.colors.red : item.colors.primary
        opacity: item.enabled ? 1 : 0.4
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 5
        color: item.highlighted && item.enabled ? item.colors.blue : "transparent"
    }
}
