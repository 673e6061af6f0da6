import QtQuick
import Quillmet.Views

// One tab's view in the panel's content area. When it becomes `selected` it
// enters from the edge given by `fromTrailing` while the page it replaces
// leaves towards the other edge; both fade. With reduce motion it only fades.
// The view is built the first time its tab is shown and kept afterwards.
Item {
    id: page

    property bool selected: false
    property bool fromTrailing: true
    property url source
    property var properties: ({})
    readonly property alias item: loader.item
    readonly property bool reduceMotion: Accessibility.reduceMotion

    implicitHeight: loader.item ? loader.implicitHeight : 0
    visible: selected || slide.running
    // A page sliding out takes no more keys or clicks.
    enabled: selected
    opacity: 0

    Loader {
        id: loader
        width: page.width
        active: false
        onLoaded: PanelLoader.assign(item, page.properties)
    }

    function show(animated) {
        if (!loader.active) {
            loader.source = page.source;
            loader.active = true;
        }
        slide.stop();
        if (!animated) {
            page.x = 0;
            page.opacity = 1;
            return;
        }
        slide.fromX = page.reduceMotion ? 0 : (page.fromTrailing ? page.width : -page.width);
        slide.toX = 0;
        slide.fromOpacity = 0;
        slide.toOpacity = 1;
        slide.start();
    }

    function hide() {
        slide.stop();
        slide.fromX = page.x;
        slide.toX = page.reduceMotion ? 0 : (page.fromTrailing ? -page.width : page.width);
        slide.fromOpacity = page.opacity;
        slide.toOpacity = 0;
        slide.start();
    }

    onPropertiesChanged: if (loader.item) PanelLoader.assign(loader.item, page.properties)
    onSelectedChanged: selected ? show(true) : hide()
    Component.onCompleted: if (selected) show(false)

    ParallelAnimation {
        id: slide

        property real fromX: 0
        property real toX: 0
        property real fromOpacity: 0
        property real toOpacity: 1

        MotionSpring {
            target: page
            property: "x"
            from: slide.fromX
            to: slide.toX
        }
        MotionSpring {
            target: page
            property: "opacity"
            from: slide.fromOpacity
            to: slide.toOpacity
        }
        onStopped: if (!page.selected) page.x = 0
    }
}
