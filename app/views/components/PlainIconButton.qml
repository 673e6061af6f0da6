import QtQuick
import QtQuick.Controls
import Quillmet.Views

// A round icon button: the symbol at 13 pt medium in a 28 × 28 circle that is
// filled (tertiary fill) while the pointer is over it, with `help` as tooltip.
// The circle is the hit area; a press only scales it to 0.97. Its action is
// onClicked (or an Action given as `action`).
PressableButton {
    id: button

    property string systemImage
    property string help
    readonly property bool hovering: hovered

    highlight: false
    cornerRadius: 10
    hoverEnabled: true
    implicitWidth: 28
    implicitHeight: 28
    focusRing.controlRadius: width / 2
    containmentMask: CircleMask {
        item: button
    }

    background: Rectangle {
        radius: width / 2
        color: Theme.colors(button.dark).tertiaryFill
        opacity: button.hovering ? 1 : 0
    }

    contentItem: Item {
        Glyph {
            anchors.centerIn: parent
            name: button.systemImage
            size: 13
            weight: Font.Medium
            dark: button.dark
            color: button.hovering ? Theme.colors(button.dark).primary : Theme.colors(button.dark).secondary
        }
    }

    // Icon only: its help is what assistive technology names it.
    Accessible.role: Accessible.Button
    Accessible.name: help
    HelpTip {
        text: button.help
        shown: button.hovering
        dark: button.dark
    }
}
