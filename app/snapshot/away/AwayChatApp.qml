import QtQuick
import Quillmet.Views
import Quillmet.Snapshot

// The fake team chat at film time `t`: the channel list and the #launch
// conversation, whose scripted messages arrive and fade in.
Row {
    id: chat

    property real t: 0
    readonly property color purple: Qt.rgba(0.408, 0.314, 0.91, 1)

    width: 860
    height: 408

    Rectangle {
        width: 200
        height: parent.height
        color: Qt.rgba(0.17, 0.14, 0.24, 1)

        Column {
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 6

            Item {
                width: parent.width
                height: studio.height + 12
                Text {
                    id: studio
                    text: "Zida Studio"
                    font: DemoSceneScript.font("sans", 14, Font.Bold)
                    color: "white"
                }
            }
            Repeater {
                model: DemoAwayScript.channels()
                Rectangle {
                    required property string modelData
                    readonly property bool selected: modelData === "launch"
                    width: parent.width
                    height: label.height + 10
                    radius: 6
                    color: selected ? Qt.rgba(chat.purple.r, chat.purple.g, chat.purple.b, 0.75) : "transparent"
                    Text {
                        id: label
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "#  " + parent.modelData
                        font: DemoSceneScript.font("sans", 13, parent.selected ? Font.DemiBold : Font.Normal)
                        color: Qt.rgba(1, 1, 1, parent.selected ? 1 : 0.6)
                    }
                }
            }
        }
    }

    Rectangle {
        id: conversation
        width: chat.width - 200
        height: chat.height
        color: "white"

        readonly property color ink: Qt.rgba(0.12, 0.12, 0.12, 1)

        Item {
            id: header
            width: parent.width
            height: 46
            Text {
                x: 22
                anchors.verticalCenter: parent.verticalCenter
                text: "# launch"
                font: DemoSceneScript.font("sans", 15, Font.Bold)
                color: conversation.ink
            }
        }
        Rectangle {
            id: divider
            y: 46
            width: parent.width
            height: 1
            color: Qt.rgba(0, 0, 0, 0.08)
        }

        Column {
            x: 22
            width: parent.width - 44
            anchors.bottom: composer.top
            anchors.bottomMargin: 10
            spacing: 16

            Repeater {
                model: DemoAwayScript.messages(chat.t)
                Row {
                    required property var modelData
                    spacing: 12
                    opacity: modelData.opacity

                    Rectangle {
                        width: 34
                        height: 34
                        radius: 8
                        color: parent.modelData.color
                        Text {
                            anchors.centerIn: parent
                            text: parent.parent.modelData.initial
                            font: DemoSceneScript.font("sans", 15, Font.Bold)
                            color: "white"
                        }
                    }
                    Column {
                        spacing: 3
                        Text {
                            text: parent.parent.modelData.name
                            font: DemoSceneScript.font("sans", 13.5, Font.Bold)
                            color: conversation.ink
                        }
                        Text {
                            text: parent.parent.modelData.text
                            font: DemoSceneScript.font("sans", 14)
                            color: conversation.ink
                        }
                    }
                }
            }
            Text {
                objectName: "typingLine"
                text: "Nuvia is typing…"
                font: DemoSceneScript.font("sans", 12)
                color: Qt.rgba(0.5, 0.5, 0.5, 1)
                opacity: DemoAwayScript.typingVisible(chat.t) ? 1 : 0
            }
        }

        Rectangle {
            id: composer
            x: 18
            width: parent.width - 36
            height: 40
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18
            radius: 9
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.18)
            Text {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "Message #launch"
                font: DemoSceneScript.font("sans", 13.5)
                color: Qt.rgba(0.55, 0.55, 0.55, 1)
            }
        }
    }
}
