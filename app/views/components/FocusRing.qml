import QtQuick
import Quillmet.Views

// Where the keyboard is, for every control that takes it: a ring in the accent
// colour around the item it sits in (the control itself unless placed
// otherwise), its outer edge `gap` outside the item's (inside when negative;
// the default leaves a pixel between the ring and the control), drawn only while
// `control` has the focus from the keyboard (Tab, Shift+Tab), never after a
// click. It also gives the control its keys: Return and Enter press it as
// Space does, before a shortcut of the window (the first card's Allow) can
// take them; a focused control that is not a button keeps them from the
// shortcut all the same, so Return never answers a request from there.
Rectangle {
    id: ring

    objectName: "focusRing"

    // The control whose focus it shows and whose keys it takes.
    property Item control: parent
    property real gap: 3
    // The corner radius of the edge it follows.
    property real controlRadius: 6
    property bool dark: control && control.dark !== undefined ? control.dark : Theme.dark
    // A control that is not a Qt Quick Control has no visualFocus of its own
    // and says when its focus came from the keyboard.
    property bool shown: control !== null && control.visualFocus === true

    x: -gap
    y: -gap
    width: parent ? parent.width + 2 * gap : 0
    height: parent ? parent.height + 2 * gap : 0
    z: 1
    visible: shown
    radius: Math.max(0, controlRadius + gap)
    color: "transparent"
    border.width: 2
    border.color: Theme.colors(dark).blue

    // Presses the control as a click would: a switch toggles, then it is clicked.
    function press() {
        if (!control.enabled) return;
        if (control.checkable === true) {
            control.toggle();
            control.toggled();
        }
        if (typeof control.clicked === "function") control.clicked();
    }

    Connections {
        target: ring.control ? ring.control.Keys : null

        function onShortcutOverride(event) {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) event.accepted = true;
        }
        function onReturnPressed(event) {
            event.accepted = true;
            if (!event.isAutoRepeat) ring.press();
        }
        function onEnterPressed(event) {
            event.accepted = true;
            if (!event.isAutoRepeat) ring.press();
        }
    }
}
