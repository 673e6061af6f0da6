import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The fake macOS menu bar of the demo scenes and the away film: the front
// application's menus, and a status item drawn by the application's own icon
// from the live session store. Its texts are fixed English.
Item {
    id: bar

    property bool dark: false
    property bool highlighted: false
    property string app: ""
    property var menus: []
    // The live stores, as the scenes read them.
    property DemoSceneStores stores: null

    readonly property color ink: dark ? "white" : Qt.rgba(0, 0, 0, 0.85)

    implicitHeight: 26
    height: 26

    Rectangle {
        anchors.fill: parent
        color: bar.dark ? Qt.rgba(0.08, 0.08, 0.08, 0.72) : Qt.rgba(1, 1, 1, 0.62)
    }

    Row {
        id: leading
        x: 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 18

        Glyph { name: "apple.logo"; size: 14; color: bar.ink; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: bar.app
            font: DemoSceneScript.font("sans", 13, Font.Bold)
            color: bar.ink
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
        }
        Repeater {
            model: bar.menus
            Text {
                required property string modelData
                text: modelData
                font: DemoSceneScript.font("sans", 13)
                color: bar.ink
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 18

        Item {
            objectName: "mockStatusItem"
            width: status.width + 12
            height: status.height + 4
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                anchors.fill: parent
                radius: 5
                color: Qt.rgba(bar.ink.r, bar.ink.g, bar.ink.b, bar.highlighted ? 0.16 : 0)
            }
            Row {
                id: status
                anchors.centerIn: parent
                spacing: 3
                MenuBarIcon {
                    objectName: "mockStatusIcon"
                    width: 18
                    height: 18
                    states: bar.stores ? bar.stores.iconStates : []
                    hasSessions: bar.stores ? bar.stores.hasSessions : false
                    color: bar.ink
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "mockStatusBadge"
                    visible: text !== ""
                    text: bar.stores ? bar.stores.badge : ""
                    font: DemoSceneScript.font("digits", 12, Font.DemiBold)
                    color: bar.ink
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        Glyph { name: "wifi"; size: 13; color: bar.ink; anchors.verticalCenter: parent.verticalCenter }
        Glyph { name: "battery.75percent"; size: 15; color: bar.ink; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: DemoSceneScript.menuBarClock()
            font: DemoSceneScript.font("digits", 13)
            color: bar.ink
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
