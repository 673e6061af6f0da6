import QtQuick
import Quillmet.Views

// The pace of a window: on pace and ahead as plain secondary caption text;
// running fast and used up as white micro text on an orange or red capsule.
Item {
    id: badge

    property int pace: Limits.OnPace
    property bool dark: Theme.dark

    readonly property int look: Limits.paceLook(pace)
    readonly property bool capsule: look !== Limits.Plain
    readonly property var colors: Theme.colors(dark)

    implicitWidth: capsule ? label.implicitWidth + 14 : label.implicitWidth
    implicitHeight: capsule ? label.implicitHeight + 4 : label.implicitHeight

    Rectangle {
        objectName: "capsule"
        visible: badge.capsule
        anchors.fill: parent
        radius: height / 2
        color: badge.look === Limits.RedCapsule ? badge.colors.red : badge.colors.orange
    }

    RoleText {
        id: label
        objectName: "paceText"
        anchors.centerIn: parent
        role: badge.capsule ? TextRole.Micro : TextRole.Caption
        dark: badge.dark
        color: badge.capsule ? "white" : badge.colors.secondary
        text: Limits.paceText(badge.pace)
    }
}
