import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Quillmet.Views

// The menu-bar panel: the header tile with the tab picker, the server and
// setup notices, the pending-request cards, the decision toast and the content
// tile (the selected tab, or the settings, above the footer), in one column
// 384 wide with 12 around and between its tiles. `model`, `store` and `usage`
// are the AppModel, the SessionStore and the UsageStore; every element reads
// them. What shows, the selected tab and its slide are MenuContentModel's.
Item {
    id: menu

    property QtObject model: null
    property QtObject store: null
    property QtObject usage: null
    property bool dark: Theme.dark
    readonly property bool reduceMotion: Accessibility.reduceMotion
    readonly property alias shell: shell
    readonly property var stores: ({ model: menu.model, store: menu.store, usage: menu.usage })
    // The tallest the panel may be (the screen's usable height less its
    // margins); 0: as tall as its content. Past it the tab or the settings
    // scroll under a header and a footer that stay in view, and when held
    // cards alone would overflow, their column scrolls too.
    property real maximumHeight: 0
    // The least of the content area that stays in view beside the cards.
    readonly property real minimumAreaHeight: 160
    // Everything but the cards, the decision toast and the content area, which give way.
    readonly property real fixedHeight: 24 + headerTile.implicitHeight + serverNotice.implicitHeight
                                        + setupNotice.implicitHeight
                                        + contentTile.Layout.topMargin + 2 * contentTile.padding
                                        + footer.Layout.topMargin + footer.implicitHeight
    readonly property real room: maximumHeight > 0 ? Math.max(0, maximumHeight - fixedHeight) : Infinity
    readonly property real cardsRoom: Math.max(0, room - Math.min(area.naturalHeight, minimumAreaHeight))
    // The toast's short stay is taken from the content area, never from the
    // cards: it would cut off the buttons of the card above it.
    readonly property real areaRoom: Math.max(0, room - cards.implicitHeight - toast.implicitHeight)

    width: 384
    implicitWidth: 384
    implicitHeight: column.implicitHeight + 24
    height: implicitHeight

    MenuContentModel {
        id: shell
        model: menu.model
        store: menu.store
        usage: menu.usage
        screenHeight: menu.Screen.height
        // Only while on screen: cards that came while the panel was away are in it when it comes back.
        holdArrivals: menu.Window.window !== null && menu.Window.window.visible
                      && (contentHover.hovered || menu.Window.window.menuOpen === true)
    }

    // The panel came on screen: what it shows of the outside world is read again.
    Component.onCompleted: shell.appeared()

    // The control the keyboard has just reached is scrolled into view, in the
    // tab or the settings and in the column of cards.
    function reveal(item) {
        for (const view of [scroller, cards]) {
            if (!item || !view.interactive) continue;
            let inside = false;
            for (let up = item.parent; up && !inside; up = up.parent)
                inside = up === view.contentItem;
            if (!inside) continue;
            const top = item.mapToItem(view.contentItem, 0, 0).y - view.originY;
            view.contentY = view.originY + shell.revealOffset(top, top + item.height, view.contentY - view.originY,
                                                              view.height, view.contentHeight);
        }
    }
    Connections {
        target: menu.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() { menu.reveal(menu.Window.activeFocusItem) }
    }
    // Stores handed over after the views were built reach them too.
    onStoresChanged: {
        PanelLoader.assign(header.item, menu.stores);
        PanelLoader.assign(settings.item, menu.stores);
        PanelLoader.assign(footer.item, menu.stores);
    }

    ColumnLayout {
        id: column

        x: 12
        y: 12
        width: 360
        spacing: 0

        // 1. The header and, unless the settings are open, the tab picker.
        GlassTile {
            id: headerTile
            objectName: "headerTile"
            // Tiles with nothing moving in them are drawn once per change and
            // reused: the window is redrawn whole for every step of a pulse or
            // a sweep, and with a software renderer text is the dearest part of
            // a frame.
            layer.enabled: true
            padding: 12
            cornerRadius: 24
            dark: menu.dark

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0

                Loader {
                    id: header
                    objectName: "header"
                    Layout.fillWidth: true
                    source: PanelLoader.available("HeaderView.qml")
                    onLoaded: PanelLoader.assign(item, menu.stores)
                }
                // The header's settings button opens and closes the settings.
                Binding {
                    target: header.item
                    property: "showSettings"
                    value: shell.showSettings
                    when: header.item !== null
                }
                Connections {
                    target: header.item
                    ignoreUnknownSignals: true
                    function onToggleSettings() { shell.showSettings = !shell.showSettings }
                }

                Item {
                    objectName: "pickerSlot"
                    Layout.fillWidth: true
                    implicitHeight: shell.showSettings ? 0 : 12 + picker.implicitHeight
                    visible: implicitHeight > 0.5
                    enabled: !shell.showSettings
                    opacity: shell.showSettings ? 0 : 1
                    clip: true
                    Behavior on implicitHeight { MotionSpring {} }
                    Behavior on opacity { MotionSpring {} }

                    PanelTabBar {
                        id: picker
                        objectName: "picker"
                        y: 12
                        width: parent.width
                        dark: menu.dark
                        labels: shell.tabLabels
                        name: shell.tabListName
                        current: shell.tab
                        onPicked: index => shell.tab = index
                    }
                }
            }
        }

        // 2. The hook server stopped, or the settings file could not be read or saved.
        PanelSlot {
            id: serverNotice
            objectName: "serverNotice"
            shown: shell.hasNotice
            source: PanelLoader.available("Notice.qml")
            properties: ({ icon: "exclamationmark.triangle.fill", tint: Theme.colors(menu.dark).red,
                           text: shell.notice })
        }

        // 3. The invitation to connect Claude Code.
        PanelSlot {
            id: setupNotice
            objectName: "setupNotice"
            layer.enabled: true // drawn once per change, as the header
            shown: shell.showSetupNotice
            source: PanelLoader.available("SetupNotice.qml")
            properties: menu.stores
        }

        // 4. One card per held request, oldest first.
        ListView {
            id: cards

            objectName: "pendingCards"
            Layout.fillWidth: true
            implicitHeight: Math.min(contentHeight, menu.cardsRoom)
            interactive: contentHeight > height + 0.5
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            spacing: 0
            // Every card is built, whatever the list's height while it grows.
            cacheBuffer: 100000
            model: shell.pending

            // Return read in a later card's text: the first card that still
            // waits allows its request.
            function allowFirst() {
                for (let i = 0; i < cards.count; ++i) {
                    const shown = cards.itemAtIndex(i);
                    if (shown && shown.cardItem && shown.cardItem.allowFromKeyboard()) return;
                }
            }

            // Where the scrolled cards stand, while there are more than show.
            Rectangle {
                objectName: "cardsScrollIndicator"
                parent: cards
                z: 1
                visible: cards.interactive
                x: cards.width - 5
                y: cards.visibleArea.yPosition * cards.height
                width: 3
                height: cards.visibleArea.heightRatio * cards.height
                radius: 1.5
                color: Theme.colors(menu.dark).tertiary
            }

            delegate: Item {
                id: wrapper

                required property string requestId

                // 0 → 1 as the card arrives, back to 0 as it leaves: the column
                // opens under it while it moves in from the top and fades in.
                property real reveal: 0
                readonly property real cardHeight: card.item ? card.height : 0
                readonly property Item cardItem: card.item

                width: cards.width
                height: reveal * (12 + cardHeight)
                opacity: reveal
                clip: true

                Loader {
                    id: card
                    objectName: "pendingCard"
                    y: 12 - (menu.reduceMotion ? 0 : (1 - wrapper.reveal) * wrapper.cardHeight)
                    width: wrapper.width
                    source: PanelLoader.available("PendingCard.qml")
                    onLoaded: PanelLoader.assign(item, Object.assign({ requestId: wrapper.requestId }, menu.stores))
                }
                Connections {
                    target: card.item
                    ignoreUnknownSignals: true
                    function onReturnElsewhere() { cards.allowFirst() }
                }

                Component.onCompleted: arrival.start()
                ListView.onRemove: removal.start()

                MotionSpring {
                    id: arrival
                    target: wrapper
                    property: "reveal"
                    from: 0
                    to: 1
                }
                SequentialAnimation {
                    id: removal
                    PropertyAction { target: wrapper; property: "ListView.delayRemove"; value: true }
                    ScriptAction { script: arrival.stop() }
                    MotionSpring { target: wrapper; property: "reveal"; to: 0 }
                    PropertyAction { target: wrapper; property: "ListView.delayRemove"; value: false }
                }
            }
        }

        // 5. The short confirmation of an allow or a block.
        PanelSlot {
            id: toast
            objectName: "decisionToast"
            shown: shell.hasDecision
            source: PanelLoader.available("DecisionToast.qml")
            properties: menu.stores
        }

        // 6. The selected tab, or the settings, above the footer.
        GlassTile {
            id: contentTile
            objectName: "contentTile"
            Layout.topMargin: 12
            padding: 8
            cornerRadius: 24
            dark: menu.dark

            HoverHandler {
                id: contentHover
            }

            Item {
                id: area

                // The height of what it shows, before the panel's bound.
                readonly property real naturalHeight: shell.showSettings ? settings.implicitHeight + 16
                                                                         : pages.currentHeight

                objectName: "contentArea"
                Layout.fillWidth: true
                clip: true
                implicitHeight: Math.min(naturalHeight, menu.areaRoom)
                Behavior on implicitHeight { MotionSpring {} }

                Flickable {
                    id: scroller

                    objectName: "contentScroller"
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: area.naturalHeight
                    interactive: contentHeight > height + 0.5
                    boundsBehavior: Flickable.StopAtBounds
                    // Back to the top when what it shows changes.
                    Connections {
                        target: shell
                        function onShowSettingsChanged() { scroller.contentY = 0 }
                        function onTabChanged() { scroller.contentY = 0 }
                    }
                    Item {
                        id: pages

                        readonly property real currentHeight: [agents, journal, limits][shell.tab].implicitHeight
                        width: area.width
                        height: area.naturalHeight
                        visible: opacity > 0.01
                        enabled: !shell.showSettings
                        opacity: shell.showSettings ? 0 : 1
                        Behavior on opacity { MotionSpring {} }

                        PanelTabPage {
                            id: agents
                            objectName: "agentsPage"
                            width: pages.width
                            selected: shell.tab === 0
                            fromTrailing: shell.slideEdge === MenuContentModel.Trailing
                            source: PanelLoader.available("AgentsView.qml")
                            properties: menu.stores
                        }
                        PanelTabPage {
                            id: journal
                            objectName: "journalPage"
                            width: pages.width
                            selected: shell.tab === 1
                            fromTrailing: shell.slideEdge === MenuContentModel.Trailing
                            source: PanelLoader.available("JournalView.qml")
                            properties: menu.stores
                        }
                        PanelTabPage {
                            id: limits
                            objectName: "limitsPage"
                            width: pages.width
                            selected: shell.tab === 2
                            fromTrailing: shell.slideEdge === MenuContentModel.Trailing
                            source: PanelLoader.available("LimitsView.qml")
                            properties: menu.stores
                        }
                    }

                    Loader {
                        id: settings

                        objectName: "settings"
                        x: 8
                        y: 8
                        width: area.width - 16
                        active: shell.showSettings || opacity > 0.01
                        visible: opacity > 0.01
                        enabled: shell.showSettings
                        opacity: shell.showSettings ? 1 : 0
                        Behavior on opacity { MotionSpring {} }
                        source: PanelLoader.available("SettingsView.qml")
                        onLoaded: PanelLoader.assign(item, menu.stores)
                    }
                }

                // Where the scrolled view stands, while there is more than shows.
                Rectangle {
                    objectName: "contentScrollIndicator"
                    visible: scroller.interactive
                    x: area.width - 5
                    y: scroller.visibleArea.yPosition * area.height
                    width: 3
                    height: scroller.visibleArea.heightRatio * area.height
                    radius: 1.5
                    color: Theme.colors(menu.dark).tertiary
                }
            }

            Loader {
                id: footer
                objectName: "footer"
                layer.enabled: true // drawn once per change, as the header
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.topMargin: 12
                source: PanelLoader.available("FooterView.qml")
                onLoaded: PanelLoader.assign(item, menu.stores)
            }
        }
    }
}
