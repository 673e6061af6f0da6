import QtQuick
import Quillmet.Views

// The logo tile: a dark rounded square with the menu-bar glyph in white,
// working, waiting and idle.
Item {
    id: mark

    property real size: 32

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        objectName: "markTile"
        anchors.fill: parent
        radius: 0.27 * mark.size
        // The platform's automatic gradient of the grey: a touch lighter at the top.
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.2, 0.2, 0.2, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.15, 0.15, 0.15, 1) }
        }
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    MenuBarIcon {
        objectName: "markGlyph"
        anchors.centerIn: parent
        width: 0.6 * mark.size
        height: 0.6 * mark.size
        states: [AgentState.Working, AgentState.WaitingPermission, AgentState.Idle]
        hasSessions: true
        color: "white"
    }
}
