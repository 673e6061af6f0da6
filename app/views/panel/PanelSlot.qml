import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// One element of the panel's column that comes and goes: the view at `source`,
// `gap` below the element above, fading while the column's height follows it
// under the interface spring. The view is built when first shown and dropped
// once it has faded out. `properties` are the view's values (the stores, a
// text): given when it is built and again whenever they change, so a view
// built in the same turn as its values changed still shows the new ones. A
// view that is not there yet leaves the slot empty. Once it is no longer
// shown, its controls take no keys or clicks, even while it fades.
Item {
    id: slot

    property bool shown: false
    property url source
    property var properties: ({})
    property real gap: 12
    readonly property alias item: loader.item

    readonly property real openHeight: loader.item ? gap + loader.implicitHeight : 0

    Layout.fillWidth: true
    implicitHeight: shown ? openHeight : 0
    // Its own height as it animates, not the height the column gives it: the
    // column rounds that up to whole pixels and may leave it at 1 once the
    // spring has come down to nothing, which kept a gone notice (and its
    // Install button) on screen, transparent, and in the Tab chain.
    visible: shown || implicitHeight > 0.5 || opacity > 0.01
    enabled: shown
    opacity: shown ? 1 : 0
    clip: true

    Behavior on implicitHeight {
        MotionSpring {}
    }
    Behavior on opacity {
        MotionSpring {}
    }

    Loader {
        id: loader
        y: slot.gap
        width: slot.width
        active: slot.shown || slot.visible
        asynchronous: false
        onActiveChanged: if (active) slot.load()
        Component.onCompleted: if (active) slot.load()
        onLoaded: PanelLoader.assign(item, slot.properties)
    }

    onPropertiesChanged: if (loader.item) PanelLoader.assign(loader.item, slot.properties)

    function load() {
        loader.source = slot.source;
    }
}
