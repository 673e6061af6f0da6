import QtQuick
import Quillmet.Views

// A text in one of the shared roles (TextRole): its font and its tracking.
// Always plain text: what agents and users write is shown as it stands, never
// read as markup (which would also load remote images). What it shows is what
// assistive technology reads, whole even where the screen cuts it; a label
// inside a control that names the control is set `Accessible.ignored`.
Text {
    property int role: TextRole.Body
    property bool dark: Theme.dark

    font: TextRole.styled(role)
    color: Theme.colors(dark).primary
    textFormat: Text.PlainText
    onTextFormatChanged: if (textFormat !== Text.PlainText) textFormat = Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
