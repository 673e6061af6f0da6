import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quillmet.Views

// The panel's journal tab: a project filter, the all/changes switch and a menu
// to show or clear the journal file above the sessions, most recent activity
// first (at most 8), or the empty state. Give it the SessionStore as `store`.
// A plain column: its parts appear and go with the journal, and a positioner
// follows those changes of visibility and height at once.
Item {
    id: view

    // The SessionStore.
    property QtObject store: null
    property bool dark: Theme.dark
    // True while the clear confirmation is shown.
    property bool confirmClear: false

    readonly property alias model: journal
    readonly property var colors: Theme.colors(dark)
    readonly property var texts: journal.texts

    Layout.fillWidth: true
    implicitWidth: 344
    implicitHeight: parts.implicitHeight

    JournalModel {
        id: journal
        store: view.store
    }

    // The file is counted away from the main thread; the dialog opens with its count.
    onConfirmClearChanged: if (confirmClear) journal.countEntriesToClear()
    Connections {
        target: journal
        function onClearCounted(message) {
            if (!view.confirmClear) return;
            clearDialog.message = message;
            clearDialog.open();
        }
    }

    Column {
        id: parts
        width: view.width
        topPadding: 4
        spacing: 8

        // MARK: Controls

        RowLayout {
            objectName: "controls"
            x: 8
            width: parts.width - 16
            spacing: 8

            PressableButton {
                id: projectButton
                objectName: "projectMenu"
                Layout.maximumWidth: view.width * 0.5
                dark: view.dark
                contentItem: Row {
                    spacing: 4
                    RoleText {
                        id: projectLabel
                        objectName: "projectLabel"
                        width: Math.min(implicitWidth, view.width * 0.5 - 14)
                        anchors.verticalCenter: parent.verticalCenter
                        role: TextRole.Heading
                        dark: view.dark
                        text: journal.projectLabel
                        elide: Text.ElideRight
                    }
                    Glyph {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.right"
                        size: 8
                        rotation: 90
                        dark: view.dark
                        color: view.colors.secondary
                    }
                }
                onClicked: projectMenu.openBelow(projectButton, PopupWindow.Start)
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }

            JournalSegmentedControl {
                objectName: "changesSwitch"
                dark: view.dark
                labels: [view.texts.all, view.texts.changes]
                currentIndex: journal.changesOnly ? 1 : 0
                onActivated: index => journal.changesOnly = index === 1
            }

            PlainIconButton {
                id: moreButton
                objectName: "moreMenu"
                dark: view.dark
                systemImage: "ellipsis.circle"
                help: view.texts.moreOptions
                onClicked: moreMenu.openBelow(moreButton, PopupWindow.End)
            }
        }

        JournalMenu {
            id: projectMenu
            dark: view.dark

            JournalMenuItem {
                dark: view.dark
                text: view.texts.allProjects
                onTriggered: journal.selectAllProjects()
            }
            JournalMenuSeparator {
                dark: view.dark
                visible: journal.projects.length > 0
            }
        }

        Instantiator {
            model: journal.projects
            delegate: JournalMenuItem {
                required property string modelData
                dark: view.dark
                text: modelData
                onTriggered: journal.selectProject(modelData)
            }
            onObjectAdded: (index, object) => projectMenu.insertItem(index + 2, object)
            onObjectRemoved: (index, object) => projectMenu.removeItem(object)
        }

        JournalMenu {
            id: moreMenu
            dark: view.dark

            JournalMenuItem {
                objectName: "showFile"
                dark: view.dark
                text: view.texts.showFile
                onTriggered: journal.revealFile()
            }
            JournalMenuSeparator {
                dark: view.dark
            }
            JournalMenuItem {
                objectName: "clearItem"
                dark: view.dark
                destructive: true
                enabled: !journal.journalEmpty
                text: view.texts.clearItem
                onTriggered: view.confirmClear = true
            }
        }

        JournalClearDialog {
            id: clearDialog
            objectName: "clearDialog"
            dark: view.dark
            title: view.texts.clearTitle
            confirmText: view.texts.clearButton
            cancelText: view.texts.cancel
            onAccepted: journal.clear()
            onClosed: view.confirmClear = false
        }

        // MARK: The sessions

        Flickable {
            id: list
            objectName: "list"
            visible: journal.hasGroups
            width: parts.width
            height: Math.min(contentHeight, 420)
            contentWidth: width
            contentHeight: sessions.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick

            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            // Content under the top 8 and the bottom 16 points fades out.
            layer.enabled: visible
            layer.effect: OpacityMask {
                maskSource: fade
            }

            Column {
                id: sessions
                x: 4
                y: 8
                width: list.width - 8
                spacing: 16

                Repeater {
                    model: journal.groups
                    delegate: SessionBlock {
                        required property var item
                        objectName: "session " + item.groupId
                        width: sessions.width
                        group: item
                        texts: view.texts
                        checkDelayMs: journal.checkDelayMs
                        dark: view.dark
                    }
                }
            }
        }

        Item {
            id: fade
            visible: false
            width: list.width
            height: list.height

            Rectangle {
                id: fadeRect
                anchors.fill: parent
                readonly property real opaqueFrom: parent.height > 0 ? Math.min(0.5, 8 / parent.height) : 0
                readonly property real opaqueTo: parent.height > 0 ? Math.max(opaqueFrom, 1 - 16 / parent.height) : 1
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: fadeRect.opaqueFrom; color: "white" }
                    GradientStop { position: fadeRect.opaqueTo; color: "white" }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }

        // MARK: Empty state

        ColumnLayout {
            objectName: "emptyState"
            visible: !journal.hasGroups
            width: parts.width
            spacing: 4

            Item {
                implicitHeight: 20 - 4
            }
            Glyph {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 4
                name: "checklist"
                size: 20
                weight: Font.Light
                dark: view.dark
                color: view.colors.secondary
            }
            RoleText {
                objectName: "emptyTitle"
                Layout.alignment: Qt.AlignHCenter
                role: TextRole.Heading
                dark: view.dark
                text: journal.emptyTitle
            }
            RoleText {
                objectName: "emptyMessage"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                role: TextRole.Caption
                dark: view.dark
                color: view.colors.secondary
                text: view.texts.emptyMessage
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Item {
                implicitHeight: 20 - 4
            }
        }
    }
}
