import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// The bottom line of the panel: the version, and the update check (when there
// is an updater), the support folder and quit. `model` is the AppModel.
RowLayout {
    id: footer

    property QtObject model: null
    property bool dark: Theme.dark

    Layout.fillWidth: true
    implicitWidth: 344
    spacing: 0

    FooterModel {
        id: actions
        objectName: "footerModel"
        model: footer.model
    }

    Shortcut {
        sequence: StandardKey.Quit
        onActivated: actions.quit()
    }

    RoleText {
        objectName: "footerVersion"
        role: TextRole.Micro
        dark: footer.dark
        color: Theme.colors(footer.dark).secondary
        text: actions.nameLine
    }
    Item {
        Layout.fillWidth: true
    }
    PlainIconButton {
        objectName: "footerUpdate"
        visible: actions.canCheckForUpdates
        systemImage: "arrow.down.circle"
        help: actions.updateHelp
        dark: footer.dark
        onClicked: actions.checkForUpdates()
    }
    PlainIconButton {
        objectName: "footerFolder"
        systemImage: "folder"
        help: actions.folderHelp
        dark: footer.dark
        onClicked: actions.openSupportFolder()
    }
    PlainIconButton {
        objectName: "footerQuit"
        systemImage: "power"
        help: actions.quitHelp
        dark: footer.dark
        onClicked: actions.quit()
    }
}
