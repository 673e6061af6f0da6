import QtQuick
import QtQuick.Templates as T
import Quillmet.Views

// The buttons of the setup notice, the pending card and the settings: a text
// label on a bordered rounded shape, or, when `prominent`, on the accent colour.
// There is no glass here, so the bordered looks stand in, as in snapshot mode.
T.Button {
    id: control

    property bool prominent: false
    property bool dark: Theme.dark

    readonly property var colors: Theme.colors(dark)

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(22, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 10
    rightPadding: 10
    topPadding: 3
    bottomPadding: 3
    font: TextRole.system(13)
    opacity: enabled ? 1 : 0.45
    // The keyboard reaches it by Tab only: a click leaves the focus where it was.
    focusPolicy: Qt.TabFocus
    // Named by its label however late assistive technology starts, and
    // whatever else a caller tells it (a description).
    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.prominent ? "white" : control.colors.primary
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: 22
        radius: 6
        color: control.prominent ? (control.down ? Qt.darker(control.colors.blue, 1.2) : control.colors.blue)
                                 : (control.down ? control.colors.secondaryFill : control.colors.tertiaryFill)
        border.width: control.prominent ? 0 : 0.5
        border.color: control.colors.separator
    }

    FocusRing {
        controlRadius: 6
    }
}
