import QtQuick
import Quillmet.Views

// A small two-or-more segment control: the segment at `currentIndex` is raised.
Item {
    id: control

    property var labels: []
    property int currentIndex: 0
    property bool dark: Theme.dark

    signal activated(int index)

    readonly property var colors: Theme.colors(dark)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 20

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: control.colors.tertiaryFill
    }

    Row {
        id: segments
        x: 2
        y: 2
        spacing: 0

        Repeater {
            model: control.labels
            delegate: PressableButton {
                id: segment
                required property string modelData
                required property int index
                readonly property bool selected: index === control.currentIndex
                objectName: "segment" + index
                width: label.implicitWidth + 16
                height: 16
                dark: control.dark
                background: Rectangle {
                    radius: 5
                    color: segment.selected ? (control.dark ? Qt.rgba(1, 1, 1, 0.24) : "white") : "transparent"
                }
                contentItem: RoleText {
                    id: label
                    role: TextRole.Caption
                    dark: control.dark
                    color: segment.selected ? control.colors.primary : control.colors.secondary
                    text: segment.modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: control.activated(index)
            }
        }
    }
}
