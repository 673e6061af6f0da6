import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// A warning tile: a symbol in the tint's colour and a text that wraps. The
// panel shows it while the local server is stopped or the settings file is
// in trouble.
GlassTile {
    id: notice

    property string icon
    property string text

    padding: 12
    tint: Theme.colors(dark).red
    cornerRadius: 24
    implicitWidth: 360

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Glyph {
            name: notice.icon
            size: 13
            dark: notice.dark
            color: notice.tinted ? notice.tint : Theme.colors(notice.dark).primary
            Layout.alignment: Qt.AlignTop
        }
        RoleText {
            objectName: "noticeText"
            role: TextRole.Body
            dark: notice.dark
            text: notice.text
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
