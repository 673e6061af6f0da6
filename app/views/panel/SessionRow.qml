import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmet.Views

// One session of the agents tab: its state, project, time, what it is doing.
// A click brings its terminal forward; the context menu shows the terminal,
// the working folder, or removes the session. `agents` is the tab's
// AgentsModel; the other properties are the row's values from it.
PressableButton {
    id: row

    property QtObject agents: null
    property string sessionId
    property int agentState: AgentState.Idle
    property string title
    property string meta
    property string time
    property bool showsToolLine: false
    property string toolLine
    property bool showsActivity: false
    property string terminalHelp
    property bool hasFolder: false
    // What assistive technology reads after the title (the row's other lines).
    property string spoken

    readonly property bool hovering: hovered
    readonly property var colors: Theme.colors(dark)

    highlight: true
    cornerRadius: 12
    hoverEnabled: true
    implicitWidth: 344
    // Inside its edge: the tab's area clips at the row's sides.
    focusRing.gap: -1

    onClicked: if (agents) agents.showTerminal(sessionId)

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: spoken
    ToolTip.visible: hovering && terminalHelp.length > 0
    ToolTip.text: terminalHelp
    ToolTip.delay: 600

    contentItem: Item {
        implicitWidth: line.implicitWidth + 24
        implicitHeight: line.implicitHeight + 24

        Rectangle {
            objectName: "rowHover"
            anchors.fill: parent
            radius: 12
            color: row.colors.tertiaryFill
            visible: row.hovering
        }

        RowLayout {
            id: line
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12

            // Its centre sits 4 above the title's baseline.
            StatusDot {
                agentState: row.agentState
                dark: row.dark
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: Math.max(0, nameText.baselineOffset - 4 - height / 2)
            }

            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true

                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true

                    RoleText {
                        id: nameText
                        objectName: "rowTitle"
                        Accessible.ignored: true
                        role: TextRole.Title
                        dark: row.dark
                        text: row.title
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBaseline
                    }
                    RoleText {
                        objectName: "rowTime"
                        Accessible.ignored: true
                        role: TextRole.Caption
                        dark: row.dark
                        color: row.colors.secondary
                        text: row.time
                        // The spacer of at least 4 between the title and the time, with the spacing on both sides.
                        Layout.leftMargin: 12
                        Layout.alignment: Qt.AlignBaseline
                    }
                }
                RoleText {
                    objectName: "rowMeta"
                    Accessible.ignored: true
                    role: TextRole.Caption
                    dark: row.dark
                    color: row.colors.secondary
                    text: row.meta
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                RoleText {
                    objectName: "rowTool"
                    Accessible.ignored: true
                    visible: row.showsToolLine
                    role: TextRole.MonoSmall
                    dark: row.dark
                    color: row.colors.secondary
                    text: row.toolLine
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                }
                ActivityLine {
                    objectName: "rowActivity"
                    visible: row.showsActivity
                    dark: row.dark
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: mouse => menu.popup(parent, mouse.x, mouse.y)
        }
    }

    // The row's menu, in the panel's colours.
    component RowMenuItem: MenuItem {
        id: item

        property bool dark: Theme.dark
        readonly property var colors: Theme.colors(dark)

        implicitHeight: visible ? 24 : 0
        contentItem: RoleText {
            role: TextRole.Body
            dark: item.dark
            color: item.highlighted ? "white" : item.colors.primary
            text: item.text
            leftPadding: 4
        }
        background: Rectangle {
            radius: 4
            color: item.highlighted ? item.colors.blue : "transparent"
        }
    }

    Menu {
        id: menu
        objectName: "rowMenu"

        background: Rectangle {
            implicitWidth: 200
            radius: 8
            color: row.dark ? Qt.rgba(0.17, 0.17, 0.18, 0.98) : Qt.rgba(0.97, 0.97, 0.97, 0.98)
            border.width: 0.5
            border.color: row.colors.separator
        }

        RowMenuItem {
            dark: row.dark
            text: row.terminalHelp
            onTriggered: if (row.agents) row.agents.showTerminal(row.sessionId)
        }
        RowMenuItem {
            objectName: "rowMenuFolder"
            dark: row.dark
            visible: row.hasFolder
            text: row.agents ? row.agents.showFolderLabel : ""
            onTriggered: if (row.agents) row.agents.openFolder(row.sessionId)
        }
        MenuSeparator {
            contentItem: Rectangle {
                implicitHeight: 1
                color: row.colors.separator
            }
        }
        RowMenuItem {
            dark: row.dark
            text: row.agents ? row.agents.removeLabel : ""
            onTriggered: if (row.agents) row.agents.remove(row.sessionId)
        }
    }
}
