import QtQuick
import Quillmet.Views

// A session's progress ("2/3 done") or, once it ended, a seal and "Ended".
Row {
    id: status

    // A JournalGroupItem.
    property var group: null
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)

    spacing: 3
    baselineOffset: label.y + label.baselineOffset

    Glyph {
        objectName: "seal"
        visible: status.group ? status.group.finished : false
        anchors.verticalCenter: label.verticalCenter
        name: "checkmark.seal.fill"
        size: 10
        dark: status.dark
        color: status.colors.secondary
    }
    RoleText {
        id: label
        objectName: "status"
        role: TextRole.Micro
        dark: status.dark
        color: status.colors.secondary
        text: status.group ? status.group.status : ""
    }
}
