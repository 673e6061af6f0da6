import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmet.Views

// Today's counts of permission requests and of how they were answered,
// sharing the row's width. `agents` is the tab's AgentsModel.
Item {
    id: summary

    property QtObject agents: null
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)

    function dotColor(dot) {
        switch (dot) {
        case AgentsModel.GreenDot: return colors.green;
        case AgentsModel.RedDot: return colors.red;
        case AgentsModel.GrayDot: return colors.gray;
        }
        return "transparent";
    }

    Layout.fillWidth: true
    implicitWidth: stats.implicitWidth
    implicitHeight: stats.implicitHeight

    RowLayout {
        id: stats
        width: summary.width
        spacing: 0

        // By count, not by the counts themselves: they change with every
        // request, and the four columns stay as they are.
        Repeater {
            model: summary.agents ? summary.agents.stats.length : 0

            delegate: ColumnLayout {
                required property int index
                readonly property var modelData: summary.agents && index < summary.agents.stats.length
                                                 ? summary.agents.stats[index] : ({})

                spacing: 2
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter

                Text {
                    objectName: "statCount"
                    text: modelData.count
                    textFormat: Text.PlainText
                    font: {
                        const figures = TextRole.systemDigits(17, Font.DemiBold);
                        figures.letterSpacing = -0.3;
                        return figures;
                    }
                    color: modelData.dim ? summary.colors.secondary : summary.colors.primary
                }
                RowLayout {
                    spacing: 4

                    Rectangle {
                        visible: modelData.dot !== AgentsModel.NoDot
                        implicitWidth: 5
                        implicitHeight: 5
                        radius: 2.5
                        color: summary.dotColor(modelData.dot)
                    }
                    RoleText {
                        role: TextRole.Micro
                        dark: summary.dark
                        color: summary.colors.secondary
                        text: modelData.label
                        // Read with its count in the summary's description.
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    HoverHandler {
        id: hover
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: agents ? agents.statsHelp : ""
    Accessible.description: agents ? agents.statsSpoken : ""
    HelpTip {
        text: agents ? agents.statsHelp : ""
        shown: hover.hovered
        dark: summary.dark
    }
}
