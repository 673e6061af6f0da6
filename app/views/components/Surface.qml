import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// A plainer grouped block: the caller's content in a leading-aligned column,
// padded by `padding`, stretched to the width offered, on SurfaceBackground.
Item {
    id: surface

    property real padding: 0
    property var tint: null
    property bool dark: Theme.dark
    default property alias content: column.data

    Layout.fillWidth: true
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    SurfaceBackground {
        anchors.fill: parent
        tint: surface.tint
        dark: surface.dark
    }

    ColumnLayout {
        id: column
        x: surface.padding
        y: surface.padding
        width: Math.max(0, surface.width - 2 * surface.padding)
        spacing: 0
    }
}
