import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// The small caption over a section of a task's detail, 22 pt in.
RoleText {
    role: TextRole.Micro
    color: Theme.colors(dark).secondary
    leftPadding: 22
    topPadding: 4
    bottomPadding: 4
    Layout.fillWidth: true
}
