import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// A vertical stack of glass tiles, leading-aligned, `spacing` apart. There is no
// glass container here, so it is the plain stack.
ColumnLayout {
    spacing: 0
}
