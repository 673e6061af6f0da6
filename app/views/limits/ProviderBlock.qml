import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Quillmet.Views

// One provider in the limits tab: the header (mark, name, plan, freshness),
// a row per window of the last snapshot, then the last error, or, before any
// result, two shimmer lines. The freshness is read again every 10 s, and at
// once whenever the block comes on screen again (its tab selected, the panel
// reopened, the settings closed).
Column {
    id: block

    // Shown in a window that is itself on screen: nothing moves in a hidden one.
    readonly property bool windowShown: Motion.offscreen || (block.Window.window !== null && block.Window.window.visible)
    readonly property bool onScreen: block.visible && windowShown

    property int provider: Limits.Claude
    property LimitsModel limits: null
    property bool dark: Theme.dark
    // Moves every 10 s while the block is shown.
    property int tick: 0

    readonly property var info: limits ? limits.block(provider, limits.revision) : ({})
    readonly property string status: limits ? limits.status(provider, tick, limits.revision) : ""
    readonly property var colors: Theme.colors(dark)

    objectName: "providerBlock" + provider
    spacing: 16

    Timer {
        interval: 10000
        repeat: true
        running: block.onScreen
        onTriggered: block.tick++
    }
    // Back on screen after a while away: what the timer would have moved on
    // meanwhile is read at once, rather than at its next tick.
    onOnScreenChanged: if (onScreen) block.tick++

    RowLayout {
        width: block.width
        spacing: 8

        ProviderMark {
            provider: block.provider
            Layout.alignment: Qt.AlignVCenter
        }
        RoleText {
            role: TextRole.Title
            dark: block.dark
            text: block.info.name || ""
            Layout.alignment: Qt.AlignVCenter
        }
        RoleText {
            visible: block.info.hasPlan === true
            role: TextRole.Caption
            dark: block.dark
            color: block.colors.secondary
            text: block.info.plan || ""
            elide: Text.ElideRight
            // Takes the room left, at least 8 pt away from the status.
            Layout.fillWidth: true
            Layout.rightMargin: 8
            Layout.alignment: Qt.AlignVCenter
        }
        Item {
            visible: block.info.hasPlan !== true
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        RoleText {
            objectName: "status" + block.provider
            role: TextRole.Caption
            dark: block.dark
            color: block.colors.secondary
            text: block.status
            Layout.alignment: Qt.AlignVCenter
        }
    }

    Column {
        visible: block.info.hasSnapshot === true
        width: block.width
        spacing: 16

        Repeater {
            model: block.info.windowIds || []

            delegate: WindowRow {
                required property string modelData

                windowShown: block.windowShown
                provider: block.provider
                windowId: modelData
                limits: block.limits
                dark: block.dark
                width: block.width
            }
        }
    }

    // Placed by hand rather than by a row layout, so that the wrapped text's
    // height reaches the column: the line keeps all the lines it needs.
    Item {
        objectName: "errorLine" + block.provider
        visible: block.info.hasError === true
        width: block.width
        height: Math.max(errorText.implicitHeight, errorIcon.y + errorIcon.height)

        FontMetrics {
            id: captionMetrics
            font: TextRole.styled(TextRole.Caption)
        }
        // Centred on the first line of the text.
        Glyph {
            id: errorIcon
            name: block.info.errorSymbol || "info.circle"
            size: 11
            dark: block.dark
            color: block.info.errorWarning === true ? Theme.warn : block.colors.secondary
            y: Math.max(0, (captionMetrics.height - height) / 2)
        }
        RoleText {
            id: errorText
            objectName: "errorText" + block.provider
            x: errorIcon.width + 8
            width: Math.max(0, parent.width - x)
            role: TextRole.Caption
            dark: block.dark
            color: block.colors.secondary
            text: block.info.errorText || ""
            wrapMode: Text.Wrap
        }
    }

    Column {
        objectName: "placeholder" + block.provider
        visible: block.info.placeholder === true
        width: block.width
        spacing: 8

        ShimmerLine {
            lineWidth: 120
            dark: block.dark
        }
        ShimmerLine {
            dark: block.dark
        }
    }
}
