import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// One task of a session: a header button with the state bullet, the title and
// the meta line, that opens and closes the detail (the message, what the agent
// did, its result). The first `expanded` and `checked` come from the session
// block's rules; afterwards only the user opens and closes the row, and
// `checked` only ever turns true, with the check played once.
Item {
    id: row

    // A JournalTaskItem and the JournalGroupItem that holds it.
    property var task: null
    property var group: null
    // The row's place among the session's visible tasks, when it was made.
    property int position: 0
    // The tab's texts (JournalModel.texts).
    property var texts: ({})
    property int checkDelayMs: 250
    property bool reduceMotion: Accessibility.reduceMotion
    property bool dark: Theme.dark

    property bool expanded: false
    property bool checked: false
    readonly property bool hovering: header.hovered
    // Off while the row is being made, so its first state is shown as it is.
    property bool live: false
    // On once `checked` is set inside the spring of the played check.
    property bool springing: false
    property bool everExpanded: false

    readonly property var colors: Theme.colors(dark)
    readonly property bool done: task ? task.done : false

    implicitWidth: 300
    implicitHeight: header.height + detailBox.height

    function playIfNeeded() {
        if (!task) return;
        const play = task.playIfNeeded(checked, reduceMotion);
        if (play === 1) {
            checked = true;
        } else if (play === 2) {
            checkTimer.restart();
        }
    }

    onDoneChanged: if (live && done) playIfNeeded()
    onExpandedChanged: if (expanded) everExpanded = true

    Component.onCompleted: {
        if (task) checked = task.firstChecked();
        if (group) expanded = group.firstExpanded(position);
        live = true;
        playIfNeeded();
    }

    // The played check belongs to the row: a row that goes away takes it along.
    Timer {
        id: checkTimer
        objectName: "checkTimer"
        interval: row.checkDelayMs
        onTriggered: {
            row.springing = true;
            row.checked = true;
        }
    }

    PressableButton {
        id: header
        objectName: "header"
        width: row.width
        highlight: false
        cornerRadius: 10
        hoverEnabled: true
        dark: row.dark

        background: Rectangle {
            radius: 10
            color: row.colors.tertiaryFill
            visible: header.hovered
        }

        contentItem: Item {
            implicitHeight: content.implicitHeight + 16

            RowLayout {
                id: content
                x: 8
                y: 8
                width: parent.width - 16
                spacing: 12

                TaskBullet {
                    objectName: "bullet"
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    bulletState: row.task ? row.task.bulletState : 0
                    checked: row.checked
                    springing: row.springing
                    live: row.live
                    reduceMotion: row.reduceMotion
                    dark: row.dark
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 2

                    RoleText {
                        objectName: "title"
                        Layout.fillWidth: true
                        role: TextRole.Heading
                        dark: row.dark
                        text: row.task ? row.task.title : ""
                        color: row.done && row.checked ? row.colors.secondary : row.colors.primary
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        Behavior on color {
                            enabled: row.springing
                            ColorAnimation {
                                duration: Motion.springDuration(0.4)
                                easing: Motion.springEasing
                            }
                        }
                    }
                    RoleText {
                        objectName: "meta"
                        Layout.fillWidth: true
                        role: TextRole.Micro
                        dark: row.dark
                        color: row.colors.secondary
                        text: row.task ? row.task.meta : ""
                        // One line, cut in its middle as the session rows are:
                        // wrapped, a phrase ("1 failure") would break in two.
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                    }
                }

                Glyph {
                    objectName: "chevron"
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 4
                    name: "chevron.right"
                    size: 9
                    weight: Font.DemiBold
                    dark: row.dark
                    color: row.colors.secondary
                    rotation: row.expanded ? 90 : 0
                    opacity: row.hovering || row.expanded ? 1 : 0.4
                    Behavior on rotation {
                        enabled: row.live
                        MotionSpring {}
                    }
                }
            }
        }

        onClicked: row.expanded = !row.expanded
    }

    // The detail slides down from under the header while it fades in.
    Item {
        id: detailBox
        objectName: "detail"
        y: header.height
        width: row.width
        height: row.expanded ? detailLoader.height + 8 : 0
        clip: true
        opacity: row.expanded ? 1 : 0
        visible: height > 0

        Behavior on height {
            enabled: row.live
            MotionSpring {}
        }
        Behavior on opacity {
            enabled: row.live
            MotionSpring {}
        }

        Loader {
            id: detailLoader
            active: row.everExpanded
            x: 16
            y: row.expanded ? 0 : -height
            width: Math.max(0, detailBox.width - 24)
            height: item ? item.implicitHeight : 0
            Behavior on y {
                enabled: row.live
                MotionSpring {}
            }

            sourceComponent: ColumnLayout {
                spacing: 0

                PartLabel {
                    visible: row.task.hasMessage
                    dark: row.dark
                    text: row.texts.messageLabel || ""
                }
                JournalSelectableText {
                    objectName: "message"
                    visible: row.task.hasMessage
                    text: row.task.message
                    role: TextRole.Caption
                    dark: row.dark
                    color: row.colors.secondary
                    maximumLines: 4
                    leftPadding: 22
                    bottomPadding: 8
                }

                PartLabel {
                    visible: row.task.hasActions
                    dark: row.dark
                    text: row.texts.actionsLabel || ""
                }
                RoleText {
                    objectName: "olderActions"
                    visible: row.task.hasActions && row.task.olderActions > 0
                    Layout.fillWidth: true
                    role: TextRole.Micro
                    dark: row.dark
                    color: row.colors.secondary
                    text: row.task.olderActionsText
                    leftPadding: 22
                    bottomPadding: 4
                }
                Repeater {
                    model: row.task.actions
                    delegate: ActionRow {
                        required property var item
                        required property int index
                        Layout.fillWidth: true
                        action: item
                        checked: row.checked
                        order: index
                        isLast: index === row.task.actions.count - 1
                        animated: row.live && !row.reduceMotion
                        dark: row.dark
                    }
                }

                PartLabel {
                    visible: row.task.hasResult
                    dark: row.dark
                    text: row.texts.resultLabel || ""
                }
                JournalSelectableText {
                    objectName: "result"
                    visible: row.task.hasResult
                    text: row.task.result
                    role: TextRole.Caption
                    dark: row.dark
                    color: Theme.withOpacity(row.colors.primary, 0.85)
                    maximumLines: 3
                    leftPadding: 22
                }
            }
        }
    }
}
