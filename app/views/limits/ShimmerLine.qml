import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Quillmet.Views

// A 6 pt bar pulsing gently while a provider's first result is awaited:
// `lineWidth` points wide, or as wide as its container without one. Redrawn
// at most every 0.05 s, and only while shown.
Rectangle {
    id: line

    // Shown in a window that is itself on screen: nothing moves in a hidden one.
    readonly property bool onScreen: line.visible && (Motion.offscreen || (line.Window.window !== null && line.Window.window.visible))

    property var lineWidth: null
    property bool dark: Theme.dark
    // The clock time of the frame, milliseconds since 1970.
    property real frameTime: Date.now()

    readonly property bool fixedWidth: lineWidth !== null && lineWidth !== undefined

    // At the leading edge of a column or a layout.
    width: fixedWidth ? lineWidth : (parent ? parent.width : implicitWidth)
    height: 6
    Layout.fillWidth: !fixedWidth
    Layout.preferredWidth: fixedWidth ? lineWidth : -1
    Layout.preferredHeight: 6
    Layout.alignment: Qt.AlignLeft
    implicitWidth: fixedWidth ? lineWidth : 120
    implicitHeight: 6
    radius: height / 2
    color: Theme.withOpacity(Theme.colors(dark).primary, Limits.shimmerOpacity(frameTime))

    Timer {
        interval: 50
        repeat: true
        running: line.onScreen
        onTriggered: line.frameTime = Date.now()
    }
}
