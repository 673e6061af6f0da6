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
    // The keyboard's way to the row's menu, as on the desktop: the menu key or Shift+F10.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true;
            menu.openBelow(row, PopupWindow.Start);
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: spoken
    HelpTip {
        text: row.terminalHelp
        shown: row.hovering && !menu.visible
        dark: row.dark
    }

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
            onClicked: mouse => menu.openAt(parent, mouse.x, mouse.y)
        }
    }

    // The row's menu.
    PopupMenu {
        id: menu
        objectName: "rowMenu"
        dark: row.dark
        menuWidth: 200

        PopupMenuItem {
            objectName: "rowMenuTerminal"
            dark: row.dark
            text: row.terminalHelp
            onTriggered: if (row.agents) row.agents.showTerminal(row.sessionId)
        }
        PopupMenuItem {
            objectName: "rowMenuFolder"
            dark: row.dark
            visible: row.hasFolder
            enabled: row.hasFolder
            text: row.agents ? row.agents.showFolderLabel : ""
            onTriggered: if (row.agents) row.agents.openFolder(row.sessionId)
        }
        PopupMenuSeparator {
            dark: row.dark
        }
        PopupMenuItem {
            objectName: "rowMenuRemove"
            dark: row.dark
            text: row.agents ? row.agents.removeLabel : ""
            onTriggered: if (row.agents) row.agents.remove(row.sessionId)
        }
    }
}
