import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The root of a plain snapshot: the demo wallpaper under the panel (28 around)
// or the island (24 above it). In record mode it is framed to a fixed size,
// its content at the top; otherwise it takes its content's size.
Item {
    id: root

    property bool dark: false
    property bool island: false
    property QtObject model: null
    property QtObject store: null
    property QtObject usage: null
    property QtObject islandModel: null
    property QtObject geometry: null
    // Record mode: the frame in points; 0 keeps the content's own size.
    property real frameWidth: 0
    property real frameHeight: 0

    readonly property Item content: loader.item
    readonly property real fittingWidth: content ? content.width + (island ? 0 : 56) : 0
    readonly property real fittingHeight: content ? content.height + (island ? 24 : 56) : 0

    implicitWidth: frameWidth > 0 ? frameWidth : fittingWidth
    implicitHeight: frameHeight > 0 ? frameHeight : fittingHeight
    width: implicitWidth
    height: implicitHeight
    clip: frameWidth > 0

    DemoWallpaper {
        anchors.fill: parent
        dark: root.dark
    }

    // Each view is loaded by its place in the views' module, so one view that
    // fails to load does not keep the other from being shot.
    Loader {
        id: loader
        objectName: "snapshotContent"
        // Centred by the views' known widths: the loader's own width would loop.
        x: Math.round((root.width - (root.island ? 480 : 384)) / 2)
        y: root.island ? 24 : 28
        Component.onCompleted: {
            if (root.island)
                setSource("qrc:/qt/qml/Quillmet/Views/IslandView.qml", { store: root.islandModel, geometry: root.geometry });
            else
                setSource("qrc:/qt/qml/Quillmet/Views/MenuContentView.qml", { model: root.model, store: root.store, usage: root.usage });
        }
    }
}
