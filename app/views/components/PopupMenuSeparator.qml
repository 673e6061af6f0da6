import QtQuick
import QtQuick.Templates as T
import Quillmet.Views

// A divider between the items of a PopupMenu.
T.MenuSeparator {
    id: separator

    property bool dark: Theme.dark

    implicitWidth: 100
    implicitHeight: visible ? 9 : 0
    topPadding: 4
    bottomPadding: 4

    contentItem: Rectangle {
        implicitHeight: 1
        color: Theme.colors(separator.dark).separator
    }
}
