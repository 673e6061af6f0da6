import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// The divider line, at 0.6 opacity.
Rectangle {
    property bool dark: Theme.dark

    Layout.fillWidth: true
    implicitWidth: 100
    implicitHeight: 1
    color: Theme.colors(dark).separator
    opacity: 0.6
}
