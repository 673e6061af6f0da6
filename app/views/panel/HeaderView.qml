import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Quillmet.Views

// The top of the panel: the logo tile, the name, the live status line and the
// refresh and settings buttons. `store` is the SessionStore, `usage` the
// UsageStore; `showSettings` is the panel's, and the settings button asks the
// panel to flip it through toggleSettings().
RowLayout {
    id: header

    // Shown in a window that is itself on screen: nothing moves in a hidden one.
    readonly property bool windowShown: Motion.offscreen || (header.Window.window !== null && header.Window.window.visible)
    readonly property bool onScreen: header.visible && windowShown

    property QtObject store: null
    property QtObject usage: null
    property bool showSettings: false
    property bool dark: Theme.dark

    signal toggleSettings()

    Layout.fillWidth: true
    implicitWidth: 336
    spacing: 12

    HeaderModel {
        id: status
        objectName: "headerModel"
        store: header.store
        usage: header.usage
    }

    // Only the status line moves on by itself.
    Timer {
        interval: status.statusInterval * 1000
        repeat: true
        running: header.onScreen
        onTriggered: status.tick()
    }
    // Back on screen after a while away: the line is read again at once.
    // The window shown again after a while hidden: what the timer would have
    // moved on meanwhile is read at once.
    property bool shownOnce: false
    onWindowShownChanged: {
        if (windowShown && shownOnce) status.tick();
        if (windowShown) shownOnce = true;
    }

    AppMark {
        size: 32
    }

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true

        RoleText {
            role: TextRole.Title
            dark: header.dark
            text: "Quillmet"
        }
        RowLayout {
            spacing: 5
            Layout.fillWidth: true

            Rectangle {
                objectName: "headerDot"
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: status.connected ? Theme.colors(header.dark).green : Theme.colors(header.dark).orange
            }
            RoleText {
                objectName: "headerSubtitle"
                role: TextRole.Caption
                dark: header.dark
                color: Theme.colors(header.dark).secondary
                text: status.subtitle
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    RowLayout {
        spacing: 0
        // The flexible space of at least 8 before the buttons, with the spacing on both sides.
        Layout.leftMargin: 20

        PlainIconButton {
            objectName: "headerRefresh"
            systemImage: status.refreshSymbol
            help: status.refreshHelp
            dark: header.dark
            onClicked: status.refreshUsage()
        }
        PlainIconButton {
            objectName: "headerSettings"
            systemImage: status.settingsSymbol(header.showSettings)
            help: status.settingsHelp(header.showSettings)
            dark: header.dark
            onClicked: header.toggleSettings()
        }
    }
}
