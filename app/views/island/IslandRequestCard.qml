import QtQuick
import Quillmet.Views
import QtQuick.Controls
import QtQuick.Layouts

// The request card: which project and agent ask to run which tool, the
// request's summary, how many more wait, the countdown, and Terminal, Block
// and Allow. The island draws the black shape behind it. The buttons answer
// through the model, which ignores presses meant for an earlier card.
Item {
    id: card

    required property QtObject store // an IslandModel
    property real topInset: 0

    implicitWidth: 440
    implicitHeight: column.implicitHeight + topInset + 16 + 16

    ColumnLayout {
        id: column
        x: 18
        y: card.topInset + 16
        width: card.width - 36
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            ToolGlyph {
                tool: card.store.requestTool
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                RoleText {
                    objectName: "requestTitle"
                    Layout.fillWidth: true
                    role: TextRole.Title
                    dark: true
                    color: "white"
                    elide: Text.ElideRight
                    text: card.store.requestTitle
                }
                RoleText {
                    objectName: "requestSubtitle"
                    Layout.fillWidth: true
                    role: TextRole.Caption
                    dark: true
                    color: Qt.rgba(1, 1, 1, 0.6)
                    elide: Text.ElideRight
                    text: card.store.requestSubtitle
                }
            }

            Item {
                Layout.preferredWidth: 8
            }

            Rectangle {
                objectName: "queuedBadge"
                visible: card.store.queued > 0
                implicitWidth: badge.implicitWidth + 12
                implicitHeight: badge.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.14)

                RoleText {
                    id: badge
                    anchors.centerIn: parent
                    role: TextRole.Micro
                    dark: true
                    color: Qt.rgba(1, 1, 1, 0.8)
                    text: card.store.queuedBadge
                    // The badge says it in words.
                    Accessible.ignored: true
                }
                HoverHandler {
                    id: badgeHover
                }
                Accessible.role: Accessible.StaticText
                Accessible.name: card.store.queuedHelp
                HelpTip {
                    text: card.store.queuedHelp
                    shown: badgeHover.hovered
                    dark: true
                }
            }

            CountdownRing {
                start: card.store.requestStart
                end: card.store.requestDeadline
                clock: card.store
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: summary.implicitHeight + 20
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.08)

            FontMetrics {
                id: mono
                font: TextRole.styled(TextRole.Mono)
            }
            RoleText {
                id: summary
                objectName: "requestSummary"
                x: 12
                y: 10
                width: parent.width - 24
                role: TextRole.Mono
                dark: true
                color: Qt.rgba(1, 1, 1, 0.92)
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                lineHeightMode: Text.FixedHeight
                lineHeight: mono.height + 2
                text: card.store.requestSummary
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            IslandButton {
                objectName: "terminalButton"
                kind: IslandButton.Quiet
                iconName: "terminal"
                text: "Terminal"
                help: card.store.terminalHelp
                onClicked: card.store.answer(card.store.requestID, IslandModel.Terminal)
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            IslandButton {
                objectName: "blockButton"
                kind: IslandButton.Secondary
                text: L10n.tr("Bloquer", "Block")
                onClicked: card.store.answer(card.store.requestID, IslandModel.Block)
            }
            IslandButton {
                objectName: "allowButton"
                kind: IslandButton.Primary
                text: L10n.tr("Autoriser", "Allow")
                onClicked: card.store.answer(card.store.requestID, IslandModel.Allow)
            }
        }
    }
}
