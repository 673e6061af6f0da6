import QtQuick
import Quillmet.Views

// The 10 × 10 bullet of one action: a coloured disc with a white symbol (a
// failure or a decision), or for an ordinary action a ring that fills blue
// with a check once the task is checked.
Item {
    id: bullet

    // ActionBullet look: 0 check layers, 1 red, 2 green, 3 gray.
    property int look: 0
    property string symbol: "minus"
    property bool checked: false
    // Changes of `checked` fill the bullet after this delay, with a spring;
    // off without animation.
    property bool animated: false
    property int delay: 350
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)
    readonly property bool coloured: look !== 0

    implicitWidth: 10
    implicitHeight: 10

    component Fill: SequentialAnimation {
        PauseAnimation { duration: bullet.delay }
        MotionSpring { response: 0.35 }
    }

    Rectangle {
        objectName: "colouredDisc"
        visible: bullet.coloured
        anchors.fill: parent
        radius: width / 2
        color: bullet.look === 1 ? bullet.colors.red : bullet.look === 2 ? bullet.colors.green : bullet.colors.gray
    }
    Glyph {
        visible: bullet.coloured
        anchors.centerIn: parent
        name: bullet.coloured ? bullet.symbol : ""
        size: 5.5
        weight: Font.Black
        color: "white"
    }

    Rectangle {
        objectName: "ring"
        visible: !bullet.coloured
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.withOpacity(bullet.colors.secondary, 0.5)
        opacity: bullet.checked ? 0 : 1
        Behavior on opacity { enabled: bullet.animated; Fill {} }
    }
    Rectangle {
        objectName: "checkDisc"
        visible: !bullet.coloured
        anchors.fill: parent
        radius: width / 2
        color: Theme.withOpacity(bullet.colors.blue, 0.85)
        scale: bullet.checked ? 1 : 0.3
        opacity: bullet.checked ? 1 : 0
        Behavior on scale { enabled: bullet.animated; Fill {} }
        Behavior on opacity { enabled: bullet.animated; Fill {} }
    }
    Glyph {
        objectName: "checkMark"
        visible: !bullet.coloured
        anchors.centerIn: parent
        name: "checkmark"
        size: 5.5
        weight: Font.Black
        color: "white"
        scale: bullet.checked ? 1 : 0.4
        opacity: bullet.checked ? 1 : 0
        Behavior on scale { enabled: bullet.animated; Fill {} }
        Behavior on opacity { enabled: bullet.animated; Fill {} }
    }
}
