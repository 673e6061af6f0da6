import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// A section heading: `text` in the heading role and, at the far end, `trailing`
// in the caption role, both secondary, on one baseline, 4 pt in from each side.
Item {
    id: eyebrow

    property string text
    property var trailing: null
    property bool dark: Theme.dark

    readonly property bool hasTrailing: trailing !== null && trailing !== undefined

    Layout.fillWidth: true
    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 8

        RoleText {
            role: TextRole.Heading
            dark: eyebrow.dark
            color: Theme.colors(eyebrow.dark).secondary
            text: eyebrow.text
            Layout.alignment: Qt.AlignBaseline
        }
        Item {
            Layout.fillWidth: true
        }
        RoleText {
            visible: eyebrow.hasTrailing
            role: TextRole.Caption
            dark: eyebrow.dark
            color: Theme.colors(eyebrow.dark).secondary
            text: eyebrow.hasTrailing ? String(eyebrow.trailing) : ""
            Layout.alignment: Qt.AlignBaseline
        }
    }
}
