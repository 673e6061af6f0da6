import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Quillmet.Views

// The agents tab: every tracked session, those that need the person first,
// then today's counts; with no session, what to do next. `store` is the
// SessionStore.
ColumnLayout {
    id: view

    // Shown in a window that is itself on screen: nothing moves in a hidden one.
    readonly property bool windowShown: Motion.offscreen || (view.Window.window !== null && view.Window.window.visible)
    readonly property bool onScreen: view.visible && windowShown

    property QtObject store: null
    property bool dark: Theme.dark

    Layout.fillWidth: true
    implicitWidth: 344
    spacing: 12

    AgentsModel {
        id: sessionsModel
        objectName: "agentsModel"
        store: view.store
    }

    // The rows' times move on every second, even when nothing else changes.
    Timer {
        interval: 1000
        repeat: true
        running: view.onScreen && !sessionsModel.empty
        onTriggered: sessionsModel.tick()
    }
    // Back on screen after a while away: the times are read again at once.
    // The window shown again after a while hidden: what the timer would have
    // moved on meanwhile is read at once.
    property bool shownOnce: false
    onWindowShownChanged: {
        if (windowShown && shownOnce) sessionsModel.tick();
        if (windowShown) shownOnce = true;
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0

        // Rows below the bottom of the screen are never seen: only those that
        // can be are built, however many sessions there are.
        ListView {
            id: list
            objectName: "agentsList"
            Layout.fillWidth: true
            implicitHeight: Math.min(contentHeight, view.Screen.height > 0 ? view.Screen.height : 100000)
            // Its own height, not only the one the layout gives: Qt 6.4 lays
            // a nested layout out again only when its own size changes, and
            // the rows can come in just as the empty state they replace had
            // the same height: the list would stay 0 high, its rows unbuilt.
            height: implicitHeight
            interactive: false
            model: sessionsModel

            // Tab goes through the rows in the order they show, also once they
            // have moved or a row has come in above others.
            function restack() {
                const rows = [];
                for (let i = 0; i < count; ++i)
                    rows.push(itemAtIndex(i));
                TabOrder.follow(rows);
            }

            delegate: ColumnLayout {
                id: entry

                width: ListView.view.width

                required property int index
                required property string sessionId
                required property int agentState
                required property string title
                required property string meta
                required property string time
                required property bool showsToolLine
                required property string toolLine
                required property bool showsActivity
                required property string terminalHelp
                required property bool hasFolder
                required property string spoken

                spacing: 0
                onIndexChanged: Qt.callLater(list.restack)
                Component.onCompleted: Qt.callLater(list.restack)

                // Starts where the rows' text starts: 12 of padding, 7 of dot, 12 of spacing.
                Hairline {
                    visible: entry.index > 0
                    dark: view.dark
                    Layout.leftMargin: 31
                }
                SessionRow {
                    objectName: "sessionRow_" + entry.sessionId
                    agents: sessionsModel
                    dark: view.dark
                    sessionId: entry.sessionId
                    agentState: entry.agentState
                    title: entry.title
                    meta: entry.meta
                    time: entry.time
                    showsToolLine: entry.showsToolLine
                    toolLine: entry.toolLine
                    showsActivity: entry.showsActivity
                    terminalHelp: entry.terminalHelp
                    hasFolder: entry.hasFolder
                    spoken: entry.spoken
                    Layout.fillWidth: true
                }
            }
        }

        ColumnLayout {
            objectName: "agentsEmpty"
            visible: sessionsModel.empty
            spacing: 4
            Layout.fillWidth: true
            Layout.topMargin: 20
            Layout.bottomMargin: 20

            Glyph {
                objectName: "agentsEmptyGlyph"
                name: "terminal"
                size: 20
                weight: Font.Light
                dark: view.dark
                color: Theme.colors(view.dark).secondary
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 4
            }
            RoleText {
                objectName: "agentsEmptyTitle"
                role: TextRole.Heading
                dark: view.dark
                text: sessionsModel.emptyTitle
                horizontalAlignment: Text.AlignHCenter
                // Filling lets the whole state take the tab's width (a layout is
                // no wider than its children allow), so it centres in the tile.
                Layout.fillWidth: true
            }
            RoleText {
                objectName: "agentsEmptyMessage"
                role: TextRole.Caption
                dark: view.dark
                color: Theme.colors(view.dark).secondary
                text: sessionsModel.emptyMessage
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    TodaySummary {
        // Drawn once per change and reused while the rows above it move.
        layer.enabled: true
        agents: sessionsModel
        dark: view.dark
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
    }
}
