import QtQuick
import Quillmet.Views

// The tool tile of the request card: the symbol of the tool's kind, white,
// on an orange rounded square.
Rectangle {
    id: tile

    property string tool

    implicitWidth: 32
    implicitHeight: 32
    radius: 10
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.lighter(Theme.colors(true).orange, 1.15) }
        GradientStop { position: 1; color: Theme.colors(true).orange }
    }

    Glyph {
        anchors.centerIn: parent
        name: ToolGlyphs.symbol(tile.tool)
        size: 14
        weight: Font.DemiBold
        dark: true
        color: "white"
    }
}
