import QtQuick
import Quillmet.Views
import QtQuick.Controls
import QtQuick.Templates as T

// The island's capsule buttons: primary on the blue gradient, secondary on a
// faint white, quiet on nothing until pressed. Pressing takes effect at once;
// the return on release is animated with Motion.ui at the island's speed.
T.AbstractButton {
    id: control

    enum Kind { Primary, Secondary, Quiet }

    property int kind: IslandButton.Primary
    // An SF Symbols name shown before the title, or nothing.
    property string iconName: ""
    property string help: ""
    // 1 while pressed, eased back to 0 on release.
    property real pressAmount: 0

    readonly property var colors: Theme.colors(true)
    readonly property bool quiet: kind === IslandButton.Quiet

    implicitWidth: label.implicitWidth + 2 * (quiet ? 8 : 16)
    implicitHeight: 32
    hoverEnabled: true
    padding: 0
    // The keyboard reaches it by Tab only: a click leaves the focus where it was.
    focusPolicy: Qt.TabFocus
    scale: 1 - 0.04 * pressAmount
    font: TextRole.system(13, Font.DemiBold)

    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 5

            Glyph {
                visible: control.iconName !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName
                size: 13
                dark: true
                color: title.color
            }
            Text {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                textFormat: Text.PlainText
                color: control.quiet ? Qt.rgba(1, 1, 1, 0.65) : "white"
            }
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            visible: control.kind === IslandButton.Primary
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.lighter(control.colors.blue, 1.18) }
                GradientStop { position: 1; color: control.colors.blue }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            visible: control.kind !== IslandButton.Primary
            color: control.kind === IslandButton.Secondary
                   ? Qt.rgba(1, 1, 1, 0.14 + 0.08 * control.pressAmount)
                   : Qt.rgba(1, 1, 1, 0.10 * control.pressAmount)
        }
        // A primary button's brightness drops by 0.06 while pressed.
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            visible: control.kind === IslandButton.Primary
            color: Qt.rgba(0, 0, 0, 0.06 * control.pressAmount)
        }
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
        dark: true
        controlRadius: control.height / 2
    }

    MotionSpring {
        id: release
        target: control
        property: "pressAmount"
        to: 0
        followsSpeed: true
    }

    Accessible.role: Accessible.Button
    Accessible.name: text.length > 0 ? text : help
    Accessible.description: text.length > 0 ? help : ""
    HelpTip {
        text: control.help
        shown: control.hovered
        dark: true
    }
}
