import QtQuick
import QtQuick.Layouts
import Quillmet.Views

// Text of the journal that can be selected and copied, always plain text:
// wrapped and cut after `maximumLines` lines, or on one line cut in the middle.
Item {
    id: root

    property string text
    property int role: TextRole.Caption
    property bool dark: Theme.dark
    property color color: Theme.colors(dark).primary
    // 0: no limit.
    property int maximumLines: 0
    property bool middleElided: false
    property real leftPadding: 0
    property real bottomPadding: 0

    readonly property real lineHeight: metrics.lineSpacing

    Layout.fillWidth: true
    implicitWidth: leftPadding + (middleElided ? natural.advanceWidth : edit.implicitWidth)
    implicitHeight: edit.height + bottomPadding

    FontMetrics {
        id: metrics
        font: edit.font
    }
    TextMetrics {
        id: natural
        font: edit.font
        text: root.text
    }
    TextMetrics {
        id: full
        font: edit.font
        text: root.text
        elide: Qt.ElideMiddle
        elideWidth: Math.max(0, root.width - root.leftPadding)
    }

    TextEdit {
        id: edit
        objectName: "text"
        x: root.leftPadding
        width: Math.max(0, root.width - root.leftPadding)
        height: root.maximumLines > 0 ? Math.min(contentHeight, root.lineHeight * root.maximumLines) : contentHeight
        clip: root.maximumLines > 0 && contentHeight > height
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        onTextFormatChanged: if (textFormat !== TextEdit.PlainText) textFormat = TextEdit.PlainText
        wrapMode: root.middleElided ? TextEdit.NoWrap : TextEdit.Wrap
        text: root.middleElided ? full.elidedText : root.text
        font: TextRole.styled(root.role)
        color: root.color
        selectionColor: Theme.withOpacity(Theme.colors(root.dark).blue, 0.4)
        selectedTextColor: root.color
    }
}
