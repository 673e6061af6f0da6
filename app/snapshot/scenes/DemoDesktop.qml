import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// A scripted desktop scene: the cached wallpaper, the agent's terminal, the
// fake menu bar with the real status icon, and the real island or panel; or,
// for the kind "away", the away film's foreground layer alone. Everything is
// drawn from the film time and the live stores.
Item {
    id: desktop

    // "permission", "alerts", "critical", "journal", "tour" or "away".
    property string kind: "permission"
    property bool dark: false
    property QtObject model: null
    property QtObject store: null
    property QtObject usage: null

    readonly property var layout: DemoSceneScript.layout(kind)
    readonly property bool away: layout.application === "away"
    // The panel, for the scenario's tab changes.
    readonly property Item content: panelLoader.item
    property real t: DemoSceneScript.filmTime()
    // False holds the scene at its `t` (tests, single frames).
    property bool live: true

    width: layout.width
    height: layout.height

    DemoSceneStores {
        id: stores
        store: desktop.store
        usage: desktop.usage
    }

    // The away overlay keeps its own clock; the critical zoom follows every frame.
    Timer {
        interval: desktop.layout.zoomed ? 16 : 33
        running: desktop.live && !desktop.away
        repeat: true
        onTriggered: desktop.t = DemoSceneScript.filmTime()
    }

    Loader {
        active: desktop.away
        anchors.fill: parent
        sourceComponent: AwayOverlay {
            dark: desktop.dark
            store: desktop.store
            usage: desktop.usage
            live: desktop.live
            t: desktop.t
        }
    }

    Item {
        id: work
        objectName: "workDesktop"
        visible: !desktop.away
        anchors.fill: parent

        readonly property real zoom: desktop.layout.zoomed ? DemoSceneScript.criticalZoom(desktop.t) : 1
        transform: Scale {
            origin.x: work.width / 2
            origin.y: 0
            xScale: work.zoom
            yScale: work.zoom
        }

        DemoCachedWallpaper {
            anchors.fill: parent
            visible: !desktop.away
            dark: desktop.dark
            sceneWidth: desktop.layout.width
            sceneHeight: desktop.layout.height
        }

        DemoTerminal {
            objectName: "demoTerminal"
            visible: desktop.layout.terminal
            width: desktop.layout.terminalWidth
            height: desktop.layout.terminalHeight
            x: (desktop.width - width) / 2 + desktop.layout.terminalX
            y: desktop.layout.terminalY
            t: desktop.t
            working: desktop.layout.working
            allowed: desktop.layout.application === "panel"
                     || DemoSceneScript.terminalAllowed(desktop.t, stores.pendingEmpty)
            blur: desktop.layout.blurred ? DemoSceneScript.criticalBlur(desktop.t) : 0
        }

        MockMenuBar {
            objectName: "mockMenuBar"
            width: parent.width
            dark: desktop.dark
            highlighted: desktop.layout.highlighted
            app: DemoSceneScript.menuBarApp()
            menus: DemoSceneScript.menuBarMenus()
            stores: stores
        }

        Loader {
            id: panelLoader
            active: desktop.layout.application === "panel"
            x: desktop.width - desktop.layout.panelRight - width
            y: desktop.layout.panelTop
            sourceComponent: MenuContentView {
                model: desktop.model
                store: desktop.store
                usage: desktop.usage
                maximumHeight: desktop.layout.panelMaximumHeight
            }
        }

        Loader {
            id: islandLoader
            active: desktop.layout.application === "island" && stores.island !== null
            x: (desktop.width - 480) / 2
            y: 32
            width: 480
            height: 260
            sourceComponent: IslandView {
                store: stores.island
                geometry: stores.geometry
            }
        }

        DemoCursor {
            id: cursor
            objectName: "demoCursor"
            visible: desktop.layout.cursor
            t: desktop.t
        }
        // The pointer presses where the island drew its Allow button; once the
        // button has gone (the request answered) it stays where it pressed.
        Connections {
            target: desktop
            enabled: desktop.layout.cursor
            function onTChanged() { work.followButton() }
        }
        function followButton() {
            const centre = DemoSceneScript.allowButtonCentre(islandLoader.item, work);
            if (centre !== undefined && centre !== null) cursor.press = centre;
        }
        Component.onCompleted: followButton()
    }
}
