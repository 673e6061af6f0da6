import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Quillmet.Views

// The settings page of the panel: titled groups of rows, each control writing
// its setting the moment it changes. `model` is the AppModel, `store` the
// SessionStore, `usage` the UsageStore.
ColumnLayout {
    id: pane

    property QtObject model: null
    property QtObject store: null
    property QtObject usage: null
    property bool dark: Theme.dark

    Layout.fillWidth: true
    implicitWidth: 328
    spacing: 8

    SettingsModel {
        id: settings
        objectName: "settingsModel"
        model: pane.model
        store: pane.store
        usage: pane.usage
    }

    // A titled group: the heading, then the rows on a plain surface.
    component Group: ColumnLayout {
        property alias title: heading.text
        property bool dark: Theme.dark
        default property alias rows: surface.content

        spacing: 8
        Layout.fillWidth: true
        Layout.bottomMargin: 8

        Eyebrow {
            id: heading
            dark: parent.dark
        }
        Surface {
            id: surface
            dark: parent.dark
        }
    }

    // A row: its title, then its control at the far end; at least 40 tall.
    component SettingRow: Item {
        id: settingRow

        property string title
        property bool dark: Theme.dark
        default property alias control: line.data

        Layout.fillWidth: true
        implicitWidth: line.implicitWidth + 24
        implicitHeight: Math.max(40, line.implicitHeight)

        RowLayout {
            id: line
            x: 12
            width: settingRow.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            RoleText {
                role: TextRole.Body
                dark: settingRow.dark
                text: settingRow.title
                elide: Text.ElideRight
                Layout.fillWidth: true
                // Its control carries it, as its name or its description.
                Accessible.ignored: true
            }
        }
    }

    component Divider: Hairline {
        Layout.leftMargin: 12
    }

    // A small switch; `text` (the row's title, not drawn) names it.
    component Toggle: T.Switch {
        id: toggle

        Accessible.role: Accessible.CheckBox
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: checked

        property bool dark: Theme.dark
        readonly property var colors: Theme.colors(dark)

        implicitWidth: 32
        implicitHeight: 18
        padding: 0
        focusPolicy: Qt.TabFocus

        indicator: Rectangle {
            width: 32
            height: 18
            radius: 9
            color: toggle.checked ? toggle.colors.green : toggle.colors.tertiaryFill
            border.width: toggle.checked ? 0 : 0.5
            border.color: toggle.colors.separator

            Rectangle {
                x: toggle.checked ? parent.width - width - 2 : 2
                y: 2
                width: 14
                height: 14
                radius: 7
                color: "white"

                Behavior on x {
                    MotionSpring {}
                }
            }
        }
        contentItem: Item {}

        FocusRing {
            controlRadius: 9
        }
    }

    // A menu picker: the current choice (`displayText`) and a chevron; the
    // choices in a menu. A combo box to assistive technology (a button's role
    // cannot be changed from here), but it opens its own menu: a click, Space,
    // Return or Enter send `clicked`.
    component Picker: T.ComboBox {
        id: picker

        property string text
        property var labels: []
        property int current: -1
        property bool dark: Theme.dark
        readonly property var colors: Theme.colors(dark)

        signal chosen(int index)
        signal clicked()

        implicitWidth: pickerLine.implicitWidth + 16
        implicitHeight: 22
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        // `text` (the row's title) names it; the choice shown is its value.
        Accessible.name: text
        Accessible.description: displayText
        onClicked: {
            choices.openBelow(picker, PopupWindow.Start);
            choices.currentIndex = picker.current;
        }
        TapHandler {
            onTapped: picker.clicked()
        }
        Keys.onSpacePressed: event => {
            event.accepted = true;
            if (!event.isAutoRepeat) picker.clicked();
        }

        background: Rectangle {
            radius: 6
            color: picker.down ? picker.colors.secondaryFill : picker.colors.tertiaryFill
            border.width: 0.5
            border.color: picker.colors.separator
        }
        contentItem: Item {
            RowLayout {
                id: pickerLine
                anchors.centerIn: parent
                spacing: 4

                RoleText {
                    role: TextRole.Body
                    dark: picker.dark
                    text: picker.displayText
                    Accessible.ignored: true
                }
                Glyph {
                    name: "chevron.right"
                    rotation: 90
                    size: 9
                    dark: picker.dark
                    color: picker.colors.secondary
                }
            }
        }

        FocusRing {
            controlRadius: 6
        }

        PopupMenu {
            id: choices
            dark: picker.dark
            menuWidth: 140

            Instantiator {
                model: picker.labels
                delegate: PopupMenuItem {
                    required property int index
                    required property string modelData

                    dark: picker.dark
                    text: modelData
                    markable: true
                    marked: index === picker.current
                    onTriggered: picker.chosen(index)
                }
                onObjectAdded: (index, object) => choices.insertItem(index, object)
                onObjectRemoved: (index, object) => choices.removeItem(object)
            }
        }
    }

    // A hint under a row: small, secondary, as many lines as it needs.
    component Hint: RoleText {
        role: TextRole.Micro
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 8
    }

    // A text button in the accent colour.
    component LinkButton: T.AbstractButton {
        id: link

        property string help
        property bool dark: Theme.dark

        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        implicitWidth: linkText.implicitWidth
        implicitHeight: linkText.implicitHeight
        contentItem: RoleText {
            id: linkText
            role: TextRole.Caption
            dark: link.dark
            color: Theme.colors(link.dark).blue
            opacity: link.down ? 0.6 : 1
            text: link.text
            Accessible.ignored: true
        }
        FocusRing {
            controlRadius: 3
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.description: help
        HelpTip {
            text: link.help
            shown: link.hovered
            dark: link.dark
        }
    }

    Group {
        title: settings.permissionsTitle
        dark: pane.dark

        SettingRow {
            title: settings.waitTitle
            dark: pane.dark

            Picker {
                objectName: "waitPicker"
                text: settings.waitTitle
                dark: pane.dark
                labels: settings.waitLabels
                current: settings.waitIndex
                displayText: settings.waitText
                onChosen: index => settings.chooseWait(index)
            }
        }
        Divider {
            dark: pane.dark
        }
        SettingRow {
            objectName: "claudeRow"
            title: settings.claudeTitle
            dark: pane.dark

            GlassButton {
                objectName: "claudeButton"
                dark: pane.dark
                prominent: !settings.claudeInstalled
                text: settings.claudeButton
                Accessible.description: settings.claudeTitle
                onClicked: settings.toggleClaude()
            }
        }
        Divider {
            dark: pane.dark
        }
        SettingRow {
            objectName: "codexRow"
            title: settings.codexTitle
            dark: pane.dark

            GlassButton {
                objectName: "codexButton"
                dark: pane.dark
                prominent: !settings.codexInstalled
                text: settings.codexButton
                Accessible.description: settings.codexTitle
                onClicked: settings.toggleCodex()
            }
        }
        Hint {
            objectName: "codexHint"
            visible: settings.codexInstalled
            dark: pane.dark
            color: Theme.colors(pane.dark).secondary
            text: settings.codexHint
        }
        Hint {
            objectName: "settingsInstallError"
            visible: settings.installError.length > 0
            role: TextRole.Caption
            dark: pane.dark
            color: Theme.colors(pane.dark).red
            text: settings.installError
        }
    }

    Group {
        title: settings.notificationsTitle
        dark: pane.dark

        Repeater {
            model: settings.notificationSwitches

            delegate: ColumnLayout {
                required property var modelData
                required property int index

                spacing: 0
                Layout.fillWidth: true

                Divider {
                    visible: index > 0
                    dark: pane.dark
                }
                SettingRow {
                    title: modelData.title
                    dark: pane.dark

                    Toggle {
                        objectName: "switch_" + modelData.key
                        text: modelData.title
                        dark: pane.dark
                        checked: settings.switchValue(modelData.key, settings.revision)
                        onToggled: {
                            settings.setSwitch(modelData.key, checked);
                            // The click replaced the binding: follow the stored value again.
                            checked = Qt.binding(() => settings.switchValue(modelData.key, settings.revision));
                        }
                    }
                }
            }
        }
    }

    Group {
        title: settings.usageTitle
        dark: pane.dark

        Repeater {
            model: settings.usageSwitches

            delegate: ColumnLayout {
                required property var modelData
                required property int index

                spacing: 0
                Layout.fillWidth: true

                Divider {
                    visible: index > 0
                    dark: pane.dark
                }
                SettingRow {
                    title: modelData.title
                    dark: pane.dark

                    Toggle {
                        objectName: "switch_" + modelData.key
                        text: modelData.title
                        dark: pane.dark
                        checked: settings.switchValue(modelData.key, settings.revision)
                        onToggled: {
                            settings.setSwitch(modelData.key, checked);
                            // The click replaced the binding: follow the stored value again.
                            checked = Qt.binding(() => settings.switchValue(modelData.key, settings.revision));
                        }
                    }
                }
            }
        }
    }

    Group {
        title: settings.languageTitle
        dark: pane.dark

        SettingRow {
            title: settings.languageRowTitle
            dark: pane.dark

            Picker {
                objectName: "languagePicker"
                text: settings.languageRowTitle
                dark: pane.dark
                labels: settings.languageLabels
                current: settings.languageIndex
                displayText: settings.languageText
                onChosen: index => settings.chooseLanguage(index)
            }
        }
        Hint {
            objectName: "relaunchHint"
            visible: settings.relaunchHint
            dark: pane.dark
            color: Theme.colors(pane.dark).secondary
            text: settings.relaunchText
        }
    }

    RowLayout {
        spacing: 16
        Layout.leftMargin: 4
        Layout.rightMargin: 4

        LinkButton {
            objectName: "testAlerts"
            dark: pane.dark
            text: settings.testAlertsLabel
            help: settings.testAlertsHelp
            onClicked: settings.testAlerts()
        }
        LinkButton {
            objectName: "removeFinished"
            visible: settings.hasSessions
            dark: pane.dark
            text: settings.removeFinishedLabel
            onClicked: settings.removeFinished()
        }
    }
}
