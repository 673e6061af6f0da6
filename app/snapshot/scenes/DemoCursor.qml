import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The permission scene's pointer at film time `t`, in the scene's coordinates:
// it travels to `press` (the island's Allow button), presses it and fades out.
DemoArrow {
    property real t: 0
    property point press: DemoSceneScript.defaultPress()
    readonly property point center: DemoSceneScript.cursorCenter(t, press)

    width: 24
    height: 24
    x: center.x - 12
    y: center.y - 12
    scale: DemoSceneScript.cursorScale(t)
    opacity: DemoSceneScript.cursorOpacity(t)
}
