import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// The limits tab: a block for every enabled provider, in provider order, each
// after a hairline but the first; with no provider enabled, the hint to turn
// one on. `usage` is the UsageStore. The vertical stacks are positioners, not
// layouts: a wrapped error line changes its height with the width it is given,
// and a positioner follows that where a layout in the middle of arranging
// would keep the old height.
Item {
    id: view

    property QtObject usage: null
    property bool dark: Theme.dark

    readonly property bool empty: limitsModel.providers.length === 0

    Layout.fillWidth: true
    implicitWidth: 344
    implicitHeight: view.usage === null ? 0 : (view.empty ? hint.implicitHeight + 24 : column.height)

    LimitsModel {
        id: limitsModel
        usage: view.usage
    }

    // The settings send no change of their own: read them whenever the tab shows.
    onVisibleChanged: if (visible) limitsModel.reload()

    RoleText {
        id: hint
        objectName: "limitsHint"
        visible: view.usage !== null && view.empty
        x: 12
        y: 12
        width: Math.max(0, view.width - 24)
        role: TextRole.Caption
        dark: view.dark
        color: Theme.colors(view.dark).secondary
        wrapMode: Text.Wrap
        text: Limits.hint()
    }

    Column {
        id: column
        width: view.width
        spacing: 0

        Repeater {
            model: limitsModel.providers

            delegate: Column {
                required property int modelData
                required property int index

                width: column.width
                spacing: 0

                Hairline {
                    visible: index > 0
                    dark: view.dark
                    x: 12
                    width: Math.max(0, parent.width - 24)
                }
                // 12 pt in from the sides, 16 pt above and below.
                Item {
                    width: parent.width
                    height: providerBlock.height + 32

                    ProviderBlock {
                        id: providerBlock
                        x: 12
                        y: 16
                        width: Math.max(0, parent.width - 24)
                        provider: modelData
                        limits: limitsModel
                        dark: view.dark
                    }
                }
            }
        }
    }
}
