import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The agent's terminal window of the demo scenes, at film time `t`: its frame
// is this item's size; the shadows and the blur reach beyond it.
Item {
    id: terminal

    property real t: 0
    property bool working: false
    property bool allowed: false
    property real blur: 0

    DemoTerminalPainter {
        objectName: "demoTerminalPainter"
        x: -margin
        y: -margin
        width: terminal.width + 2 * margin
        height: terminal.height + 2 * margin
        t: terminal.t
        working: terminal.working
        allowed: terminal.allowed
        blur: terminal.blur
    }
}
