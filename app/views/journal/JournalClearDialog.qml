import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillmet.Views

// The confirmation before the whole journal is deleted: a title, the message
// and a destructive button; Escape, a press outside or the cancel button
// leave everything as it was.
T.Dialog {
    id: dialog

    property string message
    property string confirmText
    property string cancelText
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)

    // Centred on the view that opens it.
    modal: true
    focus: true
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: parent ? Math.min(parent.width - 32, 300) : 300
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 16
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    background: Rectangle {
        radius: 12
        color: dialog.colors.windowBackground
        border.width: 0.5
        border.color: dialog.colors.separator
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.35)
    }

    contentItem: ColumnLayout {
        spacing: 10

        RoleText {
            objectName: "clearTitle"
            Layout.fillWidth: true
            role: TextRole.Title
            dark: dialog.dark
            text: dialog.title
            wrapMode: Text.Wrap
        }
        RoleText {
            objectName: "clearMessage"
            Layout.fillWidth: true
            role: TextRole.Body
            dark: dialog.dark
            color: dialog.colors.secondary
            text: dialog.message
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            GlassButton {
                objectName: "cancel"
                dark: dialog.dark
                text: dialog.cancelText
                onClicked: dialog.reject()
            }
            T.Button {
                id: confirm
                objectName: "confirm"
                implicitWidth: confirmLabel.implicitWidth + 20
                implicitHeight: 22
                contentItem: Text {
                    id: confirmLabel
                    text: dialog.confirmText
                    textFormat: Text.PlainText
                    font: TextRole.system(13)
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 6
                    color: confirm.down ? Qt.darker(dialog.colors.red, 1.2) : dialog.colors.red
                }
                onClicked: dialog.accept()
            }
        }
    }
}
