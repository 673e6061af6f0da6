import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// One agent session: the project, the agent, its progress and the day of its
// last activity, then its most recent tasks (the last 3 until the user asks
// for the earlier ones).
Column {
    id: block

    // A JournalGroupItem.
    property var group: null
    property var texts: ({})
    property int checkDelayMs: 250
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)

    spacing: 8

    RowLayout {
        objectName: "header"
        x: 8
        width: block.width - 16
        spacing: 8

        RoleText {
            objectName: "project"
            Layout.alignment: Qt.AlignBaseline
            Layout.maximumWidth: block.width * 0.45
            role: TextRole.Title
            dark: block.dark
            text: block.group ? block.group.project : ""
            elide: Text.ElideRight
        }
        RoleText {
            objectName: "agent"
            Layout.alignment: Qt.AlignBaseline
            role: TextRole.Micro
            dark: block.dark
            color: block.colors.secondary
            text: block.group ? block.group.agentName : ""
        }
        SessionStatus {
            Layout.alignment: Qt.AlignBaseline
            group: block.group
            dark: block.dark
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        RoleText {
            objectName: "day"
            Layout.alignment: Qt.AlignBaseline
            role: TextRole.Micro
            dark: block.dark
            color: block.colors.secondary
            text: block.group ? block.group.day : ""
        }
    }

    // A link to the tasks before the last 3.
    PressableButton {
        id: earlier
        objectName: "showEarlier"
        visible: block.group ? block.group.hiddenTasks > 0 : false
        x: 34
        hoverEnabled: true
        dark: block.dark
        contentItem: RoleText {
            role: TextRole.Caption
            dark: block.dark
            color: block.colors.blue
            text: block.group ? block.group.showEarlierText : ""
            font.underline: earlier.hovered
        }
        onClicked: if (block.group) block.group.showAllTasks()
    }

    Column {
        id: tasks
        width: block.width
        spacing: 0

        // Rows shown later (earlier tasks, a new message) fade in with the interface spring.
        add: Transition {
            MotionSpring { property: "opacity"; from: 0; to: 1 }
        }

        Repeater {
            model: block.group ? block.group.tasks : null
            delegate: TaskRow {
                required property var item
                required property int index
                objectName: "task " + item.taskId
                width: tasks.width
                task: item
                group: block.group
                position: index
                texts: block.texts
                checkDelayMs: block.checkDelayMs
                dark: block.dark
            }
        }
    }
}
