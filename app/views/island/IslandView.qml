import QtQuick
import Quillmet.Views
import QtQuick.Controls
import Qt5Compat.GraphicalEffects

// The island: one card at a time at the top centre of its 480 × 260 canvas, on
// a black shape hanging from the top edge (square top corners under a camera
// housing). Which card is the model's decision; cards and shape arrive and
// leave with the materialising transition under the mode spring. The request
// card and the two confirmations are updated in place; each alert gets a card
// of its own, so a new alert replaces the card through the transition.
Item {
    id: view

    required property QtObject store // an IslandModel
    required property QtObject geometry // an IslandGeometry

    readonly property real topInset: geometry.hasNotch ? geometry.notchHeight : 0
    readonly property bool hidden: store.mode === IslandModel.Hidden
    // The live alert card (its transition wrapper), if any.
    property Item alertCard: null

    readonly property Item currentCard: {
        switch (store.mode) {
        case IslandModel.Request: return requestCard;
        case IslandModel.Confirmation: return confirmationCard;
        case IslandModel.Choice: return choiceCard;
        case IslandModel.UsageAlert: return alertCard;
        }
        return null;
    }
    // The island's shape as laid out, not as it animates: where the window
    // takes the pointer. Empty while nothing is shown.
    readonly property rect visibleShape: hidden || !currentCard
        ? Qt.rect(0, 0, 0, 0)
        : Qt.rect(Math.round((width - currentCard.implicitWidth) / 2), 0,
                  currentCard.implicitWidth, currentCard.implicitHeight)

    width: 480
    height: 260

    // The black island behind the card, sized to the card area; it keeps its
    // last size while it leaves.
    IslandMaterialize {
        id: background
        objectName: "islandBackground"
        present: !view.hidden
        x: Math.round((view.width - width) / 2)

        Item {
            id: island
            property real targetWidth: 440
            property real targetHeight: 120
            implicitWidth: targetWidth
            implicitHeight: targetHeight

            Behavior on targetWidth {
                enabled: background.progress > 0
                MotionSpring { response: 0.42; followsSpeed: true }
            }
            Behavior on targetHeight {
                enabled: background.progress > 0
                MotionSpring { response: 0.42; followsSpeed: true }
            }

            IslandShape {
                id: fill
                objectName: "islandShape"
                anchors.fill: parent
                flushTop: view.geometry.hasNotch
                color: "black"
                visible: false
            }
            // Blurred once per change of the island's size, not on every frame
            // the countdown ring draws.
            DropShadow {
                anchors.fill: fill
                source: fill
                cached: true
                radius: 18
                samples: 37
                color: Qt.rgba(0, 0, 0, 0.35)
                verticalOffset: 8
                transparentBorder: true
            }
            IslandShape {
                anchors.fill: parent
                flushTop: view.geometry.hasNotch
                borderWidth: 0.6
                borderTop: Qt.rgba(1, 1, 1, 0.10)
                borderBottom: Qt.rgba(1, 1, 1, 0.03)
            }
        }
    }

    Binding {
        target: island
        property: "targetWidth"
        value: view.currentCard ? view.currentCard.implicitWidth : island.targetWidth
        when: view.currentCard !== null
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: island
        property: "targetHeight"
        value: view.currentCard ? view.currentCard.implicitHeight : island.targetHeight
        when: view.currentCard !== null
        restoreMode: Binding.RestoreNone
    }

    IslandMaterialize {
        id: requestCard
        objectName: "requestCard"
        present: view.store.mode === IslandModel.Request
        x: Math.round((view.width - width) / 2)
        IslandRequestCard {
            store: view.store
            topInset: view.topInset
        }
    }

    IslandMaterialize {
        id: confirmationCard
        objectName: "confirmationCard"
        present: view.store.mode === IslandModel.Confirmation
        x: Math.round((view.width - width) / 2)
        IslandConfirmation {
            store: view.store
            topInset: view.topInset
        }
    }

    IslandMaterialize {
        id: choiceCard
        objectName: "choiceCard"
        present: view.store.mode === IslandModel.Choice
        x: Math.round((view.width - width) / 2)
        IslandChoiceConfirmation {
            store: view.store
            topInset: view.topInset
        }
    }

    Component {
        id: alertComponent

        IslandMaterialize {
            id: wrapper
            objectName: "alertCard"
            required property var alert // an IslandAlertCard
            property bool live: true
            present: live
            x: Math.round((view.width - width) / 2)
            onGone: destroy()

            IslandUsageAlert {
                id: alertView
                alert: wrapper.alert
                clock: view.store
                topInset: view.topInset
                onChoice: brake => {
                    if (wrapper.live) view.store.chooseBrake(wrapper.alert.alertID, brake);
                }

                // A tap outside the buttons dismisses the alert.
                MouseArea {
                    z: -1
                    anchors.fill: parent
                    enabled: wrapper.live
                    onClicked: view.store.dismissAlert(wrapper.alert.alertID)
                }
                HoverHandler {
                    id: hover
                    onHoveredChanged: if (wrapper.live || !hovered) view.store.hoverAlert(wrapper.alert.alertID, hovered)
                }
                Accessible.role: Accessible.Button
                Accessible.name: wrapper.alert.title
                Accessible.description: wrapper.alert.tooltip
                HelpTip {
                    text: wrapper.alert.tooltip
                    shown: hover.hovered
                    dark: true
                }
            }
        }
    }

    function syncAlert() {
        const wanted = store.mode === IslandModel.UsageAlert ? store.alertID : "";
        if (alertCard && alertCard.alert.alertID === wanted) return;
        if (alertCard) {
            alertCard.live = false;
            alertCard = null;
        }
        if (wanted === "") return;
        const made = store.alertCard();
        if (made) alertCard = alertComponent.createObject(view, { alert: made });
    }

    Connections {
        target: view.store
        function onChanged() { view.syncAlert(); }
    }
    Component.onCompleted: syncAlert()
}
