import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillmet.Views

// The panel's card of one held permission request: who asks, for which tool,
// its summary and countdown, and the three answers. `store` is the
// SessionStore, `requestId` the request's id. Only the first card of the
// column answers Return, and only when no control has the keyboard (a focused
// button takes Return itself); every answer waits out the card's short guard.
// A card on its way out takes no more keys or clicks.
GlassTile {
    id: card

    // Shown in a window that is itself on screen: nothing moves in a hidden one.
    readonly property bool windowShown: Motion.offscreen || (card.Window.window !== null && card.Window.window.visible)
    readonly property bool onScreen: card.visible && windowShown

    property QtObject store: null
    property string requestId: ""

    // False once the request has left the queue (the card is on its way out).
    readonly property bool present: requestModel.present

    padding: 16
    tint: Theme.colors(dark).orange
    cornerRadius: 24
    interactive: true
    implicitWidth: 360
    enabled: present
    Accessible.role: Accessible.Grouping
    Accessible.name: requestModel.title

    PendingCardModel {
        id: requestModel
        objectName: "pendingCardModel"
        store: card.store
        requestId: card.requestId
    }

    Timer {
        interval: 1000
        repeat: true
        running: requestModel.present && card.onScreen
        onTriggered: requestModel.tick()
    }
    // Back on screen after a while away: the countdown is read again at once.
    // The window shown again after a while hidden: what the timer would have
    // moved on meanwhile is read at once.
    property bool shownOnce: false
    onWindowShownChanged: {
        if (windowShown && shownOnce) requestModel.tick();
        if (windowShown) shownOnce = true;
    }

    // A held key answers once, never the cards that come up after it.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: requestModel.first && card.visible
        autoRepeat: false
        onActivated: requestModel.answer(PendingCardModel.Allow)
    }
    // The summary's selectable text keeps Return from the shortcut: read in
    // any card's text it is still the first card's Allow, which the column
    // finds through `returnElsewhere`.
    signal returnElsewhere()
    function allowFromKeyboard() {
        if (!requestModel.first || !card.visible) return false;
        requestModel.answer(PendingCardModel.Allow);
        return true;
    }
    function returnFromText(event) {
        event.accepted = true;
        if (event.isAutoRepeat) return;
        if (!allowFromKeyboard()) card.returnElsewhere();
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            StatusDot {
                agentState: AgentState.WaitingPermission
                dark: card.dark
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true

                RoleText {
                    objectName: "cardTitle"
                    role: TextRole.Title
                    dark: card.dark
                    text: requestModel.title
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    // The card's group is named by it: heard once.
                    Accessible.ignored: true
                }
                RoleText {
                    objectName: "cardSubtitle"
                    role: TextRole.Caption
                    dark: card.dark
                    color: Theme.colors(card.dark).secondary
                    text: requestModel.subtitle
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            RoleText {
                objectName: "cardCountdown"
                role: TextRole.Caption
                dark: card.dark
                color: Theme.colors(card.dark).secondary
                text: requestModel.countdown
                Accessible.name: requestModel.countdownSpoken
                // The spacer of at least 8, with the spacing on both sides.
                Layout.leftMargin: 16
            }
            PlainIconButton {
                objectName: "cardTerminal"
                visible: requestModel.hasSession
                systemImage: "arrow.up.forward.app"
                help: requestModel.terminalHelp
                dark: card.dark
                onClicked: requestModel.showTerminal()
            }
        }

        // The summary, cut after its fourth line with "…" and yet selected and
        // copied whole: the cut text is drawn over an editor of the whole text
        // whose letters are not drawn and which takes the selection. Both lay
        // the text out alike, so the selection lies under the letters shown.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: summaryClip.height + 20
            radius: 10
            color: Theme.colors(card.dark).quaternaryFill

            Item {
                id: summaryClip
                x: 12
                y: 10
                width: parent.width - 24
                height: shownSummary.height
                clip: true

                TextEdit {
                    id: summary
                    objectName: "cardSummary"
                    width: parent.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    onTextFormatChanged: if (textFormat !== TextEdit.PlainText) textFormat = TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: shownSummary.font
                    color: "transparent"
                    selectionColor: Theme.withOpacity(Theme.colors(card.dark).blue, 0.45)
                    selectedTextColor: "transparent"
                    text: requestModel.summary
                    // The drawn text below is what assistive technology reads.
                    Accessible.ignored: true
                    Keys.onReturnPressed: event => card.returnFromText(event)
                    Keys.onEnterPressed: event => card.returnFromText(event)
                }
                RoleText {
                    id: shownSummary
                    objectName: "cardSummaryShown"
                    width: parent.width
                    role: TextRole.Mono
                    dark: card.dark
                    wrapMode: Text.Wrap
                    maximumLineCount: requestModel.summaryLines
                    elide: Text.ElideRight
                    text: requestModel.summary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            T.AbstractButton {
                id: leave
                objectName: "cardLeave"
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                implicitWidth: leaveText.implicitWidth
                implicitHeight: leaveText.implicitHeight
                contentItem: RoleText {
                    id: leaveText
                    role: TextRole.Caption
                    dark: card.dark
                    color: Theme.colors(card.dark).blue
                    opacity: leave.down ? 0.6 : 1
                    text: requestModel.leaveLabel
                    Accessible.ignored: true
                }
                FocusRing {
                    dark: card.dark
                    controlRadius: 3
                }
                onClicked: requestModel.answer(PendingCardModel.Terminal)
                Accessible.role: Accessible.Button
                Accessible.name: requestModel.leaveLabel
                Accessible.description: requestModel.leaveHelp
                HelpTip {
                    text: requestModel.leaveHelp
                    shown: leave.hovered
                    dark: card.dark
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            GlassButton {
                objectName: "cardBlock"
                dark: card.dark
                text: requestModel.blockLabel
                onClicked: requestModel.answer(PendingCardModel.Block)
            }
            GlassButton {
                objectName: "cardAllow"
                prominent: true
                dark: card.dark
                text: requestModel.allowLabel
                onClicked: requestModel.answer(PendingCardModel.Allow)
            }
        }
    }
}
