import QtQuick
import Quillmet.Views

// A symbol, named by its system symbol name ("gearshape", "xmark.circle.fill", …)
// and drawn from the symbol font. An unknown name is a QML error, not a blank.
// `size` is the font size the symbol would be drawn at. With `secondaryColor`, a
// "….circle.fill" symbol is drawn in two colours: its mark in `color` on a disc
// of `secondaryColor`.
Item {
    id: glyph

    property string name
    property real size: 13
    // Kept for callers that give one; the symbol font has a single weight.
    property int weight: Font.Normal
    property bool dark: Theme.dark
    property color color: Theme.colors(dark).primary
    property var secondaryColor: null

    readonly property real box: size * 1.2
    readonly property string mark: name === "" ? "" : Glyphs.mark(name)
    readonly property bool twoColour: secondaryColor !== null && secondaryColor !== undefined && mark !== ""

    implicitWidth: box
    implicitHeight: box

    Rectangle {
        visible: glyph.twoColour
        anchors.centerIn: parent
        // The disc of the symbol font's circled glyphs: 20 of its 24 units.
        width: glyph.box * 20 / 24
        height: width
        radius: width / 2
        color: glyph.twoColour ? glyph.secondaryColor : "transparent"
    }

    Text {
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.family: Glyphs.family
        font.pointSize: TextRole.pointSize(glyph.twoColour ? glyph.box * 0.62 : glyph.box)
        color: glyph.color
        text: glyph.name === "" ? "" : (glyph.twoColour ? glyph.mark : Glyphs.text(glyph.name))
    }
}
