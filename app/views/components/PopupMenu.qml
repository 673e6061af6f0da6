import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Quillmet.Views

// The application's pop-up menu: a rounded panel of PopupMenuItems and
// PopupMenuSeparators in a window of its own beside the control that opens it,
// so no window's shape cuts it. While it shows it has the keyboard (the arrows
// move, Return, Enter and Space choose, Escape closes), and it goes when the
// keyboard goes elsewhere or its control's window goes. Opened with
// openBelow() or openAt(); its window is built the first time it opens.
T.Menu {
    id: menu

    property bool dark: Theme.dark
    // The narrowest it is.
    property real menuWidth: 220
    readonly property var colors: Theme.colors(dark)
    property PopupWindow host: null

    // Under `item`, lined up with it as `align` asks (PopupWindow.Start,
    // Centre or End).
    function openBelow(item, align) {
        openBeside(item, Qt.rect(0, 0, item.width, item.height), align, 2);
    }
    // From the point (x, y) of `item`, such as where it was clicked.
    function openAt(item, x, y) {
        openBeside(item, Qt.rect(x, y, 0, 0), PopupWindow.Start, 0);
    }
    function openBeside(item, rect, align, gap) {
        opener = item;
        openerShowedFocus = item.visualFocus === true;
        // Its window belongs to the window it opens from, not to the menu: an
        // item may take the menu's control away (a row removed from its
        // list) while that window is still handling the key or the click.
        if (host === null) host = hostComponent.createObject(item.Window.window);
        host.anchor = item;
        host.anchorRect = rect;
        host.align = align;
        host.gap = gap;
        host.shown = true;
        open();
    }

    parent: host ? host.contentItem : null
    x: 0
    y: 0
    margins: 0
    // At least `menuWidth`, and as wide as its widest item: no choice is cut.
    implicitWidth: {
        let widest = menuWidth - leftPadding - rightPadding;
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i);
            if (entry && entry.visible) widest = Math.max(widest, entry.implicitWidth);
        }
        return Math.ceil(widest + leftPadding + rightPadding);
    }
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    padding: 4

    onClosed: if (host) host.shown = false
    // Later, once whatever it is handling is done.
    Component.onDestruction: if (host) host.destroy()

    // A control that opened the menu from the keyboard shows its focus again
    // once its window has the keyboard back (its return counts as the
    // window's own activation, which would hide the ring).
    property Item opener: null
    property bool openerShowedFocus: false
    property Connections comeback: Connections {
        target: menu.openerShowedFocus && menu.opener ? menu.opener.Window.window : null
        function onActiveChanged() {
            if (!menu.opener.Window.window.active || menu.visible) return;
            if (menu.opener.activeFocus && menu.opener.focusReason !== undefined)
                menu.opener.focusReason = Qt.TabFocusReason;
            menu.openerShowedFocus = false;
        }
    }

    property Connections dismissal: Connections {
        target: menu.host
        function onDismissed() { menu.close() }
    }

    property Component hostComponent: Component {
        PopupWindow {
            objectName: "popupMenu"
            kind: PopupWindow.Menu
            side: PopupWindow.Below
            cornerRadius: 8
            fill: menu.colors.windowBackground
            width: Math.ceil(menu.implicitWidth)
            height: Math.ceil(menu.implicitHeight)
        }
    }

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
