import QtQuick
import Quillmet.Views
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects

// A usage alert: the provider and the window, the remaining share as a big
// number and a gauge that move from the share before to the share now, the
// wording, and, for a critical alert while agents work, the three brake
// choices. It only draws and animates; the island wires its taps and hover.
Item {
    id: card

    required property var alert // an IslandAlertCard
    property real topInset: 0
    property bool reduceMotion: Accessibility.reduceMotion
    // A brake button: IslandModel.KeepGoing, .Pause or .FinishStep.
    signal choice(int brake)

    // The share the number and the gauge show.
    property real shown: alert.fromRemaining
    // The sheen band's position, as a fraction of the gauge's width.
    property real sheen: -0.3
    // The critical outline's opacity.
    property real glow: 0
    // Something with now() giving the current time; the system's time without it.
    property var clock: null
    // The subtitle's moment, advanced every 30 s.
    property date now: clock ? clock.now() : new Date()

    readonly property var colors: Theme.colors(true)

    implicitWidth: 400
    implicitHeight: column.implicitHeight + topInset + 16 + 16

    // The critical outline, over the card's whole frame.
    Item {
        objectName: "criticalOutline"
        anchors.fill: parent
        visible: card.alert.critical
        opacity: card.glow

        Rectangle {
            id: outline
            anchors.fill: parent
            radius: 28
            color: "transparent"
            border.width: 1.5
            border.color: Theme.withOpacity(card.colors.red, 0.85)
            layer.enabled: card.alert.critical
            layer.effect: Glow {
                radius: 10
                samples: 21
                color: Theme.withOpacity(card.colors.red, 0.8)
                transparentBorder: true
            }
        }
    }

    ColumnLayout {
        id: column
        x: 18
        y: card.topInset + 16
        width: card.width - 36
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                objectName: "alertTile"
                implicitWidth: 32
                implicitHeight: 32
                radius: 10
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.lighter(card.alert.tileColor, 1.15) }
                    GradientStop { position: 1; color: card.alert.tileColor }
                }
                Glyph {
                    anchors.centerIn: parent
                    name: card.alert.symbol
                    size: 14
                    weight: Font.DemiBold
                    dark: true
                    color: "white"
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                RoleText {
                    objectName: "alertTitle"
                    Layout.fillWidth: true
                    role: TextRole.Title
                    dark: true
                    color: "white"
                    elide: Text.ElideRight
                    text: card.alert.title
                }
                RoleText {
                    objectName: "alertSubtitle"
                    Layout.fillWidth: true
                    role: TextRole.Caption
                    dark: true
                    color: Qt.rgba(1, 1, 1, 0.6)
                    elide: Text.ElideRight
                    text: card.alert.subtitle(card.now)
                }
            }

            Item {
                Layout.preferredWidth: 8
            }

            // The number rolls: the old value slides up and out as the new one
            // comes up from below.
            Row {
                spacing: 1
                Layout.alignment: Qt.AlignBottom

                Item {
                    id: digits
                    property int value: card.alert.number(card.shown)
                    // The value before the latest change, sliding out while
                    // the roll runs. The card's first value comes in without one.
                    property int previous: -1
                    property real roll: 1
                    implicitWidth: Math.max(current.implicitWidth, old.visible ? old.implicitWidth : 0)
                    implicitHeight: current.implicitHeight
                    clip: true

                    RoleText {
                        id: old
                        objectName: "alertPreviousNumber"
                        visible: digits.roll < 1
                        anchors.right: parent.right
                        y: -digits.roll * height * 0.6
                        opacity: 1 - digits.roll
                        role: TextRole.Display
                        dark: true
                        color: "white"
                        text: digits.previous
                    }
                    RoleText {
                        id: current
                        objectName: "alertNumber"
                        anchors.right: parent.right
                        y: (1 - digits.roll) * height * 0.6
                        opacity: digits.roll
                        role: TextRole.Display
                        dark: true
                        color: "white"
                        text: digits.value
                    }

                    // The value the latest change brought.
                    property int last: -1
                    onValueChanged: {
                        rolling.stop();
                        const before = last;
                        last = value;
                        if (card.reduceMotion || before < 0) {
                            previous = value;
                            roll = 1;
                            return;
                        }
                        previous = before;
                        roll = 0;
                        rolling.start();
                    }
                    Component.onCompleted: if (last < 0) last = previous = value
                    NumberAnimation {
                        id: rolling
                        target: digits
                        property: "roll"
                        to: 1
                        duration: Motion.scaled(Motion.springDuration(1.1) * 0.5)
                        easing: Motion.springEasing
                        onFinished: digits.previous = digits.value
                    }
                }
                // On the number's baseline.
                RoleText {
                    y: current.baselineOffset - baselineOffset
                    role: TextRole.Heading
                    dark: true
                    color: Qt.rgba(1, 1, 1, 0.6)
                    text: "%"
                }
            }
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: 6

            MeterGauge {
                id: gauge
                objectName: "alertGauge"
                anchors.fill: parent
                fraction: card.shown / 100
                tint: card.alert.tint(card.shown)
                dark: true
            }

            // One sweep of light across a regenerated gauge.
            Item {
                id: sheenArea
                anchors.fill: parent
                visible: card.alert.regenerated && !card.reduceMotion
                layer.enabled: visible
                layer.effect: OpacityMask {
                    maskSource: capsule
                }

                Rectangle {
                    x: card.sheen * sheenArea.width
                    width: sheenArea.width * 0.25
                    height: sheenArea.height
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                        GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.75) }
                        GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
                    }
                }
            }
            Rectangle {
                id: capsule
                anchors.fill: parent
                radius: height / 2
                visible: false
            }
        }

        ColumnLayout {
            objectName: "choiceRow"
            visible: card.alert.hasChoices
            Layout.fillWidth: true
            Layout.topMargin: 2
            spacing: 8

            RoleText {
                objectName: "alertQuestion"
                Layout.fillWidth: true
                role: TextRole.Caption
                dark: true
                color: Qt.rgba(1, 1, 1, 0.75)
                wrapMode: Text.Wrap
                text: card.alert.question
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                IslandButton {
                    objectName: "keepGoingButton"
                    kind: IslandButton.Quiet
                    text: L10n.tr("Continuer", "Keep going")
                    help: L10n.tr("Rien ne change", "Nothing changes")
                    onClicked: card.choice(IslandModel.KeepGoing)
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }
                IslandButton {
                    objectName: "pauseButton"
                    kind: IslandButton.Secondary
                    iconName: "pause.fill"
                    text: "Pause"
                    help: L10n.tr("Le prochain outil est refusé et l’agent s’arrête. Envoie-lui un message pour reprendre.",
                                  "The next tool call is refused and the agent stops. Send it a message to resume.")
                    onClicked: card.choice(IslandModel.Pause)
                }
                IslandButton {
                    objectName: "finishButton"
                    kind: IslandButton.Primary
                    iconName: "flag.checkered"
                    text: L10n.tr("Finir l’étape", "Finish the step")
                    help: L10n.tr("L’agent termine l’étape en cours, résume, puis s’arrête.",
                                  "The agent finishes the current step, sums up, then stops.")
                    onClicked: card.choice(IslandModel.FinishStep)
                }
            }
        }
    }

    Timer {
        interval: 30000
        repeat: true
        running: true
        onTriggered: card.now = card.clock ? card.clock.now() : new Date()
    }

    // The entrance, once per card.
    function play() {
        if (reduceMotion) {
            shown = alert.toRemaining;
            glow = alert.critical ? 1 : 0;
            return;
        }
        entrance.start();
    }

    Timer {
        id: entrance
        interval: Motion.scaled(350)
        onTriggered: {
            card.shown = card.alert.toRemaining;
            if (card.alert.critical) {
                pulses.start();
                settle.start();
            } else if (card.alert.regenerated) {
                sweep.start();
            }
        }
    }

    SequentialAnimation {
        id: pulses
        PauseAnimation { duration: Motion.scaled(1200) }
        SequentialAnimation {
            loops: 2
            NumberAnimation { target: card; property: "glow"; from: 0; to: 1; duration: Motion.scaled(700); easing: Motion.easeInOut }
            NumberAnimation { target: card; property: "glow"; from: 1; to: 0; duration: Motion.scaled(700); easing: Motion.easeInOut }
        }
        // The pulses end on the outline's resting value before it settles.
        PropertyAction { target: card; property: "glow"; value: 1 }
    }
    Timer {
        id: settle
        interval: Motion.scaled(4200)
        onTriggered: {
            pulses.stop();
            settling.from = card.glow;
            settling.start();
        }
    }
    NumberAnimation {
        id: settling
        target: card
        property: "glow"
        to: 0.35
        duration: Motion.scaled(600)
        easing: Motion.easeOut
    }

    SequentialAnimation {
        id: sweep
        PauseAnimation { duration: Motion.scaled(900) }
        NumberAnimation { target: card; property: "sheen"; from: -0.3; to: 1.05; duration: Motion.scaled(1000); easing: Motion.easeInOut }
    }

    Component.onCompleted: play()
}
