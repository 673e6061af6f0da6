import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// The invitation to connect Claude Code, with its Install button and, after a
// failed install, the reason in red. `model` is the AppModel.
GlassTile {
    id: notice

    property QtObject model: null

    padding: 16
    cornerRadius: 24
    implicitWidth: 360

    SetupNoticeModel {
        id: setup
        objectName: "setupNoticeModel"
        model: notice.model
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            RoleText {
                role: TextRole.Title
                dark: notice.dark
                text: setup.title
                Layout.fillWidth: true
            }
            RoleText {
                role: TextRole.Caption
                dark: notice.dark
                color: Theme.colors(notice.dark).secondary
                text: setup.message
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        GlassButton {
            objectName: "setupInstall"
            prominent: true
            dark: notice.dark
            text: setup.installLabel
            onClicked: setup.install()
        }
    }

    RoleText {
        objectName: "setupError"
        visible: setup.installError.length > 0
        role: TextRole.Caption
        dark: notice.dark
        color: Theme.colors(notice.dark).red
        text: setup.installError
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.topMargin: 8
    }
}
