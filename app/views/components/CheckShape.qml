import QtQuick
import QtQuick.Shapes
import Quillmet.Views

// The check mark's outline, stroked from its start up to `trim` (0…1) of its
// length, with round caps and joins.
Shape {
    id: shape

    property real trim: 1
    property real lineWidth: 1.8
    property color strokeColor: "white"

    implicitWidth: 9
    implicitHeight: 9
    visible: trim > 0
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeColor: shape.strokeColor
        strokeWidth: shape.lineWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin

        PathPolyline {
            path: JournalGeometry.checkPath(shape.width, shape.height, shape.trim)
        }
    }
}
