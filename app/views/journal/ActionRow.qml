import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// One action under an opened task: its bullet with a thin line down to the
// next one, the summary on one line cut in the middle, and the detail line.
Item {
    id: row

    // A JournalActionItem.
    property var action: null
    property bool checked: false
    property int order: 0
    property bool isLast: false
    // Changes of `checked` fill the bullet, one row after another.
    property bool animated: false
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)

    Layout.fillWidth: true
    implicitWidth: 12 + 10 + texts.implicitWidth
    implicitHeight: texts.implicitHeight + 8

    // The bullet column.
    Item {
        width: 12
        height: row.height

        Rectangle {
            objectName: "connector"
            visible: !row.isLast
            x: 5.5
            y: 12
            width: 1
            height: Math.max(0, row.height - 12)
            color: Theme.withOpacity(row.colors.primary, 0.1)
        }
        ActionBullet {
            objectName: "bullet"
            x: 1
            y: 4
            look: row.action ? row.action.look : 0
            symbol: row.action ? row.action.symbol : "minus"
            checked: row.checked
            animated: row.animated
            delay: JournalGeometry.bulletDelay(row.order)
            dark: row.dark
        }
    }

    ColumnLayout {
        id: texts
        x: 22
        width: Math.max(0, row.width - 22)
        spacing: 1

        JournalSelectableText {
            objectName: "summary"
            text: row.action ? row.action.summary : ""
            role: row.action && row.action.monospaced ? TextRole.MonoSmall : TextRole.Caption
            middleElided: true
            dark: row.dark
            color: Theme.withOpacity(row.colors.primary, 0.85)
        }
        RoleText {
            objectName: "detail"
            Layout.fillWidth: true
            role: TextRole.Micro
            dark: row.dark
            color: row.colors.secondary
            text: row.action ? row.action.detail : ""
            elide: Text.ElideRight
        }
    }
}
