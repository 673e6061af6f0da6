import QtQuick
import Quillmet.Views
import Qt5Compat.GraphicalEffects

// How the island's cards and its shape arrive and leave: they grow down and out
// of the top edge while they sharpen and fade in (progress 0 to 1), and go back
// the same way, under the island's mode spring. With reduce motion, a plain fade.
Item {
    id: root

    property bool present: false
    property real progress: 0
    property bool reduceMotion: Accessibility.reduceMotion
    // The content as laid out; the transition scales, blurs and fades it only.
    default property alias content: holder.data
    readonly property Item item: holder.children.length > 0 ? holder.children[0] : null

    // Sent when a removal has played to its end.
    signal gone()

    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.implicitHeight : 0
    width: implicitWidth
    height: implicitHeight
    visible: progress > 0
    // A card on its way out takes no more keys or clicks.
    enabled: present
    opacity: progress

    transform: Scale {
        origin.x: root.width / 2
        origin.y: 0
        xScale: root.reduceMotion ? 1 : 0.35 + 0.65 * root.progress
        yScale: root.reduceMotion ? 1 : 0.2 + 0.8 * root.progress
    }

    layer.enabled: !reduceMotion && progress > 0 && progress < 0.995
    layer.effect: FastBlur {
        radius: (1 - root.progress) * 12
        transparentBorder: true
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    MotionSpring {
        id: spring
        target: root
        property: "progress"
        response: 0.42
        followsSpeed: true
        onFinished: if (!root.present) root.gone()
    }

    function run() {
        spring.stop();
        spring.to = present ? 1 : 0;
        if (progress === spring.to) {
            if (!present) gone();
            return;
        }
        spring.start();
    }

    onPresentChanged: run()
    Component.onCompleted: run()
}
