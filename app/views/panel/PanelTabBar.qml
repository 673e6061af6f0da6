import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// The tab picker: one segment per tab, in order, on a rounded track; the
// selected one raised. `labels` are the segments' texts; `current` the
// selected index. A click asks for its tab through `picked`; so do the left
// and right arrows while the bar has the keyboard focus (Tab reaches it). To
// assistive technology it is a tab list, named `name`, of tabs.
Item {
    id: bar

    property var labels: []
    property int current: 0
    property string name
    property bool dark: Theme.dark
    signal picked(int index)

    readonly property var colors: Theme.colors(dark)
    readonly property real segmentWidth: labels.length > 0 ? width / labels.length : width

    Layout.fillWidth: true
    implicitWidth: 300
    implicitHeight: 24
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Accessible.name: name
    Keys.onLeftPressed: if (bar.current > 0) bar.picked(bar.current - 1)
    Keys.onRightPressed: if (bar.current < bar.labels.length - 1) bar.picked(bar.current + 1)

    // Where the keyboard is: a ring around the selected tab. Only Tab gives the
    // bar the focus (a click picks a tab and leaves the focus where it was), so
    // its focus is always the keyboard's.
    FocusRing {
        objectName: "tabFocusRing"
        control: bar
        shown: bar.activeFocus
        gap: 0
        controlRadius: 7
        x: bar.segmentWidth * bar.current
        y: 0
        width: bar.segmentWidth
        height: bar.height
    }

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: bar.colors.tertiaryFill
    }

    Rectangle {
        objectName: "tabThumb"
        readonly property real segment: bar.labels.length > 0 ? bar.width / bar.labels.length : bar.width
        x: segment * bar.current + 2
        y: 2
        width: segment - 4
        height: bar.height - 4
        radius: 5
        color: bar.dark ? Qt.rgba(1, 1, 1, 0.22) : "white"
        border.width: bar.dark ? 0 : 0.5
        border.color: bar.colors.separator

        Behavior on x {
            MotionSpring {}
        }
    }

    Row {
        anchors.fill: parent

        // By count, not by the labels: a label's waiting count changes with
        // every request, and the segments stay as they are.
        Repeater {
            model: bar.labels.length

            delegate: Item {
                id: segment

                required property int index
                readonly property string label: segment.index < bar.labels.length ? bar.labels[segment.index] : ""

                objectName: "tab" + index
                width: bar.labels.length > 0 ? bar.width / bar.labels.length : 0
                height: bar.height
                Accessible.role: Accessible.PageTab
                Accessible.name: segment.label
                Accessible.selectable: true
                Accessible.selected: segment.index === bar.current
                Accessible.onPressAction: bar.picked(segment.index)

                // The separator between two segments that are both unselected.
                Rectangle {
                    visible: segment.index > 0 && segment.index !== bar.current && segment.index - 1 !== bar.current
                    x: 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: parent.height - 10
                    color: bar.colors.separator
                }

                Text {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    text: segment.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: TextRole.system(12, segment.index === bar.current ? Font.DemiBold : Font.Normal)
                    color: bar.colors.primary
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: bar.picked(segment.index)
                }
            }
        }
    }
}
