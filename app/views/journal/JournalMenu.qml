import QtQuick
import QtQuick.Templates as T
import Quillmet.Views

// The journal tab's pop-up menus: a rounded panel of JournalMenuItems and
// JournalMenuSeparators.
T.Menu {
    id: menu

    property bool dark: Theme.dark
    property real menuWidth: 220

    readonly property var colors: Theme.colors(dark)

    implicitWidth: menuWidth
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    padding: 4
    margins: 4

    contentItem: ListView {
        implicitHeight: contentHeight
        model: menu.contentModel
        interactive: false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: Rectangle {
        radius: 8
        color: menu.colors.windowBackground
        border.width: 0.5
        border.color: menu.colors.separator
    }
}
