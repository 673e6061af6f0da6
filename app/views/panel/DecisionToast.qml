import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// The short confirmation of an allow or a block: a white mark on a green or
// red disc, the project and the request's summary. `store` is the
// SessionStore; the toast shows its last decision and keeps those words while
// it fades out after the store clears it (`present` then false).
GlassTile {
    id: toast

    property QtObject store: null

    readonly property bool present: decision.present
    readonly property string decisionId: decision.decisionId

    padding: 12
    cornerRadius: 24
    implicitWidth: 360

    DecisionToastModel {
        id: decision
        objectName: "decisionToastModel"
        store: toast.store
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Glyph {
            objectName: "toastMark"
            name: decision.symbol
            size: 20
            dark: toast.dark
            color: "white"
            secondaryColor: decision.allowed ? Theme.colors(toast.dark).green : Theme.colors(toast.dark).red
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            RoleText {
                objectName: "toastTitle"
                role: TextRole.Title
                dark: toast.dark
                text: decision.title
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            RoleText {
                objectName: "toastSummary"
                role: TextRole.MonoSmall
                dark: toast.dark
                color: Theme.colors(toast.dark).secondary
                text: decision.summary
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}
