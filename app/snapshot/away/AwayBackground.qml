import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The away film's background layer at film time `t`, 1024 × 576: the cached
// wallpaper and the application windows cross-fading, under the film's
// camera. Blurred afterwards, frame by frame, by its renderer.
Item {
    id: background

    property real t: 0
    property bool dark: false

    readonly property var camera: DemoAwayScript.camera(t)
    readonly property var apps: DemoAwayScript.apps(t)

    width: 1024
    height: 576
    clip: true

    Item {
        id: stack
        width: 1024
        height: 576
        transform: Scale {
            origin.x: background.camera.anchorX * stack.width
            origin.y: background.camera.anchorY * stack.height
            xScale: background.camera.zoom
            yScale: background.camera.zoom
        }

        DemoCachedWallpaper {
            anchors.fill: parent
            dark: background.dark
            sceneWidth: 1024
            sceneHeight: 576
        }

        // One window per application, so each keeps its identity across frames.
        Repeater {
            model: 3
            DemoWindow {
                id: window
                required property int index
                readonly property int entry: {
                    for (let i = 0; i < background.apps.length; ++i)
                        if (background.apps[i].app === index) return i;
                    return -1;
                }
                objectName: "awayWindow" + index
                visible: entry >= 0
                z: entry
                x: (stack.width - width) / 2
                y: 60
                opacity: entry >= 0 ? background.apps[entry].opacity : 0
                scale: entry >= 0 ? background.apps[entry].scale : 1
                title: DemoAwayScript.appTitle(index)
                content: index === 0 ? player : index === 1 ? chat : game
            }
        }
    }

    Component { id: player; AwayFilmPlayer { t: background.t } }
    Component { id: chat; AwayChatApp { t: background.t } }
    Component { id: game; AwayRunnerGame { t: background.t } }
}
