import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The away film's foreground layer, 1024 × 576: the fake menu bar of the
// application in front, the real island over the live stores, the done
// banner and the pointer, all under the film's camera; and the caption, which
// the camera never zooms. Nothing is drawn behind them.
Item {
    id: overlay

    property bool dark: false
    property QtObject store: null
    property QtObject usage: null
    property real t: DemoSceneScript.filmTime()
    // False holds the scene at its `t` (tests, single frames).
    property bool live: true

    readonly property int front: DemoAwayScript.frontApp(t)
    readonly property var camera: DemoAwayScript.camera(t)
    readonly property real bannerProgress: DemoAwayScript.banner(t)
    readonly property real cursorOpacity: DemoAwayScript.cursorOpacity(t)

    width: 1024
    height: 576
    clip: true

    DemoSceneStores {
        id: stores
        store: overlay.store
        usage: overlay.usage
    }

    Timer {
        interval: 33
        running: overlay.live
        repeat: true
        onTriggered: overlay.t = DemoSceneScript.filmTime()
    }

    Item {
        id: stack
        objectName: "awayStack"
        width: 1024
        height: 576
        transform: Scale {
            origin.x: overlay.camera.anchorX * stack.width
            origin.y: overlay.camera.anchorY * stack.height
            xScale: overlay.camera.zoom
            yScale: overlay.camera.zoom
        }

        MockMenuBar {
            objectName: "awayMenuBar"
            width: parent.width
            dark: overlay.dark
            highlighted: false
            app: DemoAwayScript.appName(overlay.front)
            menus: DemoAwayScript.appMenus(overlay.front)
            stores: stores
        }

        Loader {
            id: islandLoader
            active: stores.island !== null
            x: 272
            y: 32
            width: 480
            height: 260
            sourceComponent: IslandView {
                store: stores.island
                geometry: stores.geometry
            }
        }

        Loader {
            objectName: "awayBanner"
            active: overlay.bannerProgress > 0
            x: parent.width - 12 - 350 + DemoAwayScript.bannerShift(overlay.bannerProgress)
            y: 34
            opacity: DemoAwayScript.bannerOpacity(overlay.bannerProgress)
            sourceComponent: AwayDoneBanner {}
        }

        Loader {
            objectName: "awayCursor"
            active: overlay.cursorOpacity > 0
            opacity: overlay.cursorOpacity
            sourceComponent: AwayCursor {
                t: overlay.t
                press: stack.press
            }
        }

        // The pointer presses where the island drew its Allow button; once the
        // button has gone (the request answered) it stays where it pressed.
        property point press: DemoAwayScript.defaultPress()
        function followButton() {
            const centre = DemoSceneScript.allowButtonCentre(islandLoader.item, stack);
            if (centre !== undefined && centre !== null) press = centre;
        }
        Connections {
            target: overlay
            function onTChanged() { stack.followButton() }
        }
        Component.onCompleted: followButton()
    }

    AwayActivityCaption {
        objectName: "awayCaption"
        x: 22
        y: overlay.height - 14 - height
        app: overlay.front
    }
}
