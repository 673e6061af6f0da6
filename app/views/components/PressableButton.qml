import QtQuick
import QtQuick.Templates as T
import Quillmet.Views

// A button with the pressable look: scaled to 0.97 while pressed and, with
// `highlight`, drawn on a rounded secondary fill of `cornerRadius`. Pressing
// takes effect at once; the return on release is animated with Motion.ui.
// The label is the button's contentItem. The keyboard reaches it by Tab only
// (a click leaves the focus where it was); its ring is `focusRing`.
T.AbstractButton {
    id: control

    property bool highlight: false
    property real cornerRadius: 10
    property bool dark: Theme.dark
    // 1 while pressed, eased back to 0 on release.
    property real pressAmount: 0
    readonly property alias focusRing: ring

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 0
    focusPolicy: Qt.TabFocus
    scale: 1 - 0.03 * pressAmount

    background: Rectangle {
        radius: control.cornerRadius
        color: Theme.colors(control.dark).secondaryFill
        opacity: control.highlight ? control.pressAmount : 0
    }

    onPressedChanged: {
        if (pressed) {
            release.stop();
            pressAmount = 1;
        } else {
            release.start();
        }
    }

    FocusRing {
        id: ring
        controlRadius: control.cornerRadius
    }

    MotionSpring {
        id: release
        target: control
        property: "pressAmount"
        to: 0
    }
}
