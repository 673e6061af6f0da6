import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The fake side-scrolling game at film time `t`, in its fixed 860 × 408 area:
// stars, skyline, obstacles and the jumping runner, with the score bar.
Item {
    id: game

    property real t: 0
    readonly property real ground: 0.78 * 408
    readonly property var runner: DemoAwayScript.runner(t)
    readonly property color mint: Qt.rgba(0.42, 0.9, 0.75, 1)

    width: 860
    height: 408

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.06, 0.05, 0.2, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.3, 0.16, 0.45, 1) }
        }
    }

    Repeater {
        model: DemoAwayScript.stars(game.t)
        Rectangle {
            required property var modelData
            x: modelData.x - 1.25
            y: modelData.y - 1.25
            width: 2.5
            height: 2.5
            radius: 1.25
            color: "white"
            opacity: modelData.opacity
        }
    }

    Repeater {
        model: DemoAwayScript.buildings(game.t)
        Rectangle {
            required property var modelData
            x: modelData.x - 27
            y: game.ground - modelData.height
            width: 54
            height: modelData.height
            color: Qt.rgba(0.16, 0.1, 0.3, 1)
        }
    }

    Rectangle {
        y: game.ground
        width: game.width
        height: game.height - game.ground
        color: Qt.rgba(0.1, 0.07, 0.2, 1)
    }
    Rectangle {
        y: game.ground - 1.5
        width: game.width
        height: 3
        color: game.mint
    }

    Repeater {
        model: DemoAwayScript.obstacles(game.t)
        Rectangle {
            required property var modelData
            x: modelData - 13
            y: game.ground - 34
            width: 26
            height: 34
            radius: 4
            antialiasing: true
            color: Qt.rgba(1, 0.42, 0.5, 1)
        }
    }

    Rectangle {
        objectName: "runner"
        x: game.runner.x - 17
        y: game.runner.y - 17
        width: 34
        height: 34
        radius: 7
        antialiasing: true
        rotation: game.runner.rotation
        color: game.mint
    }

    Item {
        width: game.width
        height: score.height + 40
        Text {
            id: score
            x: 20
            y: 20
            text: "SCORE  " + DemoAwayScript.score(game.t)
            font: DemoSceneScript.font("mono", 15, Font.Black)
            color: Qt.rgba(1, 1, 1, 0.9)
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 20
            y: 20
            text: "LEVEL 3"
            font: DemoSceneScript.font("mono", 15, Font.Black)
            color: Qt.rgba(1, 1, 1, 0.9)
        }
    }
}
