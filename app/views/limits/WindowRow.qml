import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// One limit window: its title and remaining share, the meter with the
// even-pace marker, the reset time and the pace. Read again every 30 s, and at
// once whenever the row comes on screen again.
Column {
    id: row

    // Whether the row's window is on screen (the block's reading of it).
    property bool windowShown: true
    readonly property bool onScreen: row.visible && row.windowShown

    property int provider: Limits.Claude
    property string windowId
    property LimitsModel limits: null
    property bool dark: Theme.dark
    // Moves every 30 s while the row is shown.
    property int tick: 0

    readonly property var info: limits ? limits.row(provider, windowId, tick, limits.revision) : ({})
    readonly property bool hasPace: info.pace !== undefined && info.pace >= 0
    readonly property var colors: Theme.colors(dark)

    objectName: "windowRow." + provider + "." + windowId
    spacing: 8

    Timer {
        interval: 30000
        repeat: true
        running: row.onScreen
        onTriggered: row.tick++
    }
    onOnScreenChanged: if (onScreen) row.tick++

    RowLayout {
        width: row.width
        spacing: 0

        RoleText {
            role: TextRole.Heading
            dark: row.dark
            text: row.info.title || ""
            elide: Text.ElideRight
            // Takes the room left, at least 8 pt away from the share.
            Layout.fillWidth: true
            Layout.rightMargin: 8
            Layout.alignment: Qt.AlignBaseline
        }
        RoleText {
            objectName: "percent"
            role: TextRole.Display
            dark: row.dark
            text: row.info.percent || ""
            Layout.alignment: Qt.AlignBaseline
        }
        RoleText {
            role: TextRole.Heading
            dark: row.dark
            color: row.colors.secondary
            text: " %"
            Layout.alignment: Qt.AlignBaseline
        }
    }

    MeterGauge {
        objectName: "gauge"
        fraction: row.info.fraction || 0
        tint: row.info.tint === Limits.Crit ? Theme.crit : (row.info.tint === Limits.Warn ? Theme.warn : Theme.gauge)
        marker: row.info.hasMarker === true ? row.info.marker : null
        dark: row.dark
        width: row.width
        height: 6
    }

    RowLayout {
        visible: row.info.hasReset === true || row.hasPace
        width: row.width
        spacing: 8

        RoleText {
            objectName: "resetLine"
            visible: row.info.hasReset === true
            role: TextRole.Caption
            dark: row.dark
            color: row.colors.secondary
            text: row.info.resetLine || ""
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        // Keeps the badge at the trailing end when there is no reset line.
        Item {
            visible: row.info.hasReset !== true
            Layout.fillWidth: true
        }
        PaceBadge {
            id: badge
            objectName: "paceBadge"
            visible: row.hasPace
            pace: row.hasPace ? row.info.pace : Limits.OnPace
            dark: row.dark
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
