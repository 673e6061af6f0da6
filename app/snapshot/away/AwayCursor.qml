import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The away film's pointer at film time `t`: it glides to `press` (the
// island's Allow button) from 2.3 s to 3.3 s and presses it.
DemoArrow {
    property real t: 0
    property point press: DemoAwayScript.defaultPress()
    readonly property point center: DemoAwayScript.cursorCenter(t, press)

    width: 24
    height: 24
    x: center.x - 12
    y: center.y - 12
    scale: DemoAwayScript.cursorScale(t)
}
