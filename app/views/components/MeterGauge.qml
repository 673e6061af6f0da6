import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmet.Views

// A capsule meter filled from the leading edge to `fraction` (held to 0…1) with
// a gradient of `tint`; a small value still shows a pill as wide as it is tall.
// With `marker` (0…1), a thin mark of the even pace at that fraction of the
// width. Changes of the fill animate with Motion.value.
Item {
    id: gauge

    property real fraction: 0
    property color tint: Theme.gauge
    property var marker: null
    property bool reduceTransparency: Accessibility.reduceTransparency
    property bool dark: Theme.dark
    // The colour behind the views, which edges the marker.
    property color backgroundColor: Theme.colors(dark).windowBackground

    readonly property real target: isNaN(fraction) ? 0 : Math.max(0, Math.min(1, fraction))
    readonly property bool hasMarker: marker !== null && marker !== undefined && !isNaN(marker)
    readonly property real markerPosition: hasMarker ? Math.max(0, Math.min(1, marker)) : 0
    // The drawn fraction, following `target` with the value spring.
    property real shown: target

    Behavior on shown {
        MotionSpring {
            response: Motion.valueResponse
        }
    }

    Layout.fillWidth: true
    implicitWidth: 120
    implicitHeight: 6

    Rectangle {
        objectName: "track"
        width: gauge.width
        height: gauge.height
        radius: height / 2
        color: Theme.colors(gauge.dark).tertiaryFill
    }

    Rectangle {
        objectName: "fill"
        visible: gauge.target > 0
        width: Math.max(gauge.height, gauge.shown * gauge.width)
        height: gauge.height
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.meterFillStart(gauge.tint) }
            GradientStop { position: 1; color: gauge.tint }
        }

        Rectangle {
            objectName: "sheen"
            visible: !gauge.reduceTransparency
            x: 1
            width: Math.max(0, parent.width - 2)
            height: parent.height * 0.55
            radius: height / 2
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.35) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
        }
    }

    Item {
        objectName: "marker"
        visible: gauge.hasMarker
        x: gauge.width * gauge.markerPosition - 1
        y: -2.5
        width: 2
        height: gauge.height + 5

        Rectangle {
            anchors.fill: parent
            radius: 1
            color: Theme.withOpacity(Theme.colors(gauge.dark).primary, 0.7)
        }
        // A 1 pt stroke centred on the capsule's edge.
        Rectangle {
            x: -0.5
            y: -0.5
            width: parent.width + 1
            height: parent.height + 1
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: gauge.backgroundColor
        }

        HoverHandler {
            id: markerHover
        }
        Accessible.role: Accessible.StaticText
        Accessible.name: markerTip.text
        HelpTip {
            id: markerTip
            text: L10n.tr("Rythme régulier : où tu devrais être à ce stade de la fenêtre",
                          "Even pace: where you would be at this point in the window")
            shown: markerHover.hovered
            dark: gauge.dark
        }
    }
}
