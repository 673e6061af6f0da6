import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Quillmet.Views

// A tile of the panel: the caller's content in a leading-aligned column, padded
// by `padding`, on a rounded shape of `cornerRadius`, stretched to the width
// offered. Without glass effects here, a translucent fill stands in for the
// material over a tint layer (tint at 0.12). The flat look of snapshot mode:
// a grey at 0.62 (dark) or 0.55 (light) over the tint at 0.18, with a 0.5 pt
// border inside the edge. No tint, no tint layer.
Item {
    id: tile

    property real padding: 0
    property var tint: null
    property real cornerRadius: 16
    // The glass's reaction to the pointer; the translucent look has none.
    property bool interactive: false
    property bool dark: Theme.dark
    property bool flat: Theme.flat
    default property alias content: column.data

    readonly property bool tinted: tint !== null && tint !== undefined
    // In a window cut to its tiles over their own colour (an X11 desktop
    // without a compositor) the plain fill would leave every pixel as it is:
    // it is left out, which spares a software renderer a pass over the tile
    // on every frame of anything moving in the window. A cached tile (or one
    // inside a cache) keeps it: drawn once, it costs nothing per frame, and
    // text in a cache is only smoothed against the screen's subpixels over
    // an opaque fill.
    readonly property bool cached: {
        for (let item = tile; item; item = item.parent) {
            if (item.layer.enabled) return true;
        }
        return false;
    }
    readonly property bool fillDrawn: tinted || flat || cached
                                      || !(Window.window && Window.window.shaped === true)
    readonly property var colors: Theme.colors(dark)

    Layout.fillWidth: true
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    Rectangle {
        objectName: "tintLayer"
        anchors.fill: parent
        radius: tile.cornerRadius
        visible: tile.tinted
        color: tile.tinted ? tile.tint : "transparent"
        opacity: tile.flat ? 0.18 : 0.12
    }

    Rectangle {
        objectName: "tileFill"
        anchors.fill: parent
        radius: tile.cornerRadius
        visible: tile.fillDrawn
        color: tile.flat ? tile.colors.flatTile : tile.colors.material
    }

    ColumnLayout {
        id: column
        x: tile.padding
        y: tile.padding
        width: Math.max(0, tile.width - 2 * tile.padding)
        spacing: 0
    }

    Rectangle {
        anchors.fill: parent
        radius: tile.cornerRadius
        visible: tile.flat
        color: "transparent"
        border.width: 0.5
        border.color: tile.colors.flatBorder
    }
}
