import QtQuick
import Quillmet.Views

// The tooltip of the application's controls: `text` in the caption role on the
// scheme's material, in a window of its own above `target` (below it when the
// screen has no room above), so no window's shape cuts it. It comes `delay` ms
// after `shown` turns true and goes when it turns false, on Escape, or with the
// window of its target. Its window is built the first time it comes.
Item {
    id: tip

    property Item target: parent
    property string text
    property bool shown: false
    property int delay: 600
    property bool dark: Theme.dark
    // The widest it grows before it wraps.
    property real maximumWidth: 320

    readonly property bool due: wait.done && shown && !pressedAway && text.length > 0
    // The target was pressed while the pointer was over it: its tip stays away
    // (a menu it opens, or what the press did, is what counts now) until the
    // pointer comes back.
    property bool pressedAway: false
    readonly property var colors: Theme.colors(dark)
    // Its window, once built.
    readonly property var popup: host.item

    Timer {
        id: wait

        property bool done: false

        interval: tip.delay
        running: tip.shown && tip.text.length > 0
        onTriggered: done = true
    }
    onShownChanged: {
        if (shown) return;
        wait.done = false;
        pressedAway = false;
    }
    Connections {
        target: tip.target
        ignoreUnknownSignals: true
        function onPressedChanged() {
            if (tip.target.pressed) tip.pressedAway = true;
        }
    }
    onDueChanged: if (due) host.active = true

    Loader {
        id: host

        active: false
        sourceComponent: PopupWindow {
            objectName: "helpTip"
            kind: PopupWindow.Tip
            anchor: tip.target
            side: PopupWindow.Above
            align: PopupWindow.Centre
            gap: 4
            cornerRadius: 6
            fill: tip.colors.material
            shown: tip.due
            width: Math.ceil(label.width + 16)
            height: Math.ceil(label.height + 8)

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: tip.colors.material
                border.width: 0.5
                border.color: tip.colors.separator

                RoleText {
                    id: label
                    objectName: "helpTipText"
                    x: 8
                    y: 4
                    width: Math.min(implicitWidth, tip.maximumWidth - 16)
                    role: TextRole.Caption
                    dark: tip.dark
                    wrapMode: Text.Wrap
                    text: tip.text
                }
            }
        }
    }
}
