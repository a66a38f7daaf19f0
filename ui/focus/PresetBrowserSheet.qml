import QtQuick
import Quorvanel.Style
import Quorvanel.Focus

// The schedule presets and Custom as a grid; a choice opens the editor in
// the same sheet, and a save closes the whole sheet.
Item {
    id: root
    signal saved(string id)
    signal dismissed()
    width: browser.showsEditor ? 500 : 520
    height: browser.showsEditor ? 620 : 500

    PresetBrowserModel {
        id: browser
        onSaved: (id) => root.saved(id)
        onDismissRequested: root.dismissed()
    }

    SheetPanel {
        visible: !browser.showsEditor
        anchors.fill: parent
        aurora: true
        padding: 24
        spacing: 16
        Item {
            width: parent.width; height: 40
            Column {
                spacing: 2
                KitText { text: "Schedule presets"; size: Theme.fontHeading; weight: Font.Bold; heading: true }
                KitText { text: "Pick a preset to customize its times and apps."; size: Theme.fontFootnote; color: Theme.textOnSkyMuted }
            }
            FilledButton {
                objectName: "presetClose"
                anchors.right: parent.right
                width: 30; height: 30; radius: width / 2
                color: Theme.alpha(Theme.midnight, 0.55)
                border.color: Theme.alpha(Theme.textOnSky, 0.16)
                Symbol { anchors.centerIn: parent; name: "xmark"; size: 12; opacity: 0.75 }
                onClicked: browser.close()
                text: "Close"
            }
        }
        Grid {
            id: grid
            width: parent.width
            columns: 2
            columnSpacing: 12
            rowSpacing: 12
            Repeater {
                model: browser.cards
                KitButton {
                    objectName: "presetCard" + modelData.index
                    text: modelData.name
                    focusRadius: 18
                    width: (grid.width - 12) / 2
                    height: 112
                    HoverLift {
                        anchors.fill: parent
                        cornerRadius: 18
                        GlassSurface {
                            anchors.fill: parent
                            radius: Theme.radiusDialog
                            tint: modelData.custom ? Theme.alpha(Theme.accent, 0.11) : Theme.alpha(Theme.midnight, 0.45)
                            borderOpacity: modelData.custom ? 0.24 : 0.14
                        }
                        Column {
                            x: 14; y: 12
                            width: parent.width - 28
                            spacing: 4
                            FocusIcon { name: modelData.icon; size: 36 }
                            KitText { text: modelData.name; size: Theme.fontCallout; weight: Font.Bold }
                            KitText { text: modelData.subtitle; size: Theme.fontFootnote; color: Theme.textOnSkyMuted; width: parent.width; maximumLineCount: 2; wrapMode: Text.Wrap }
                        }
                    }
                    onClicked: browser.choose(modelData.index)
                }
            }
        }
    }
    Loader {
        active: browser.showsEditor
        anchors.fill: parent
        sourceComponent: ScheduleEditorSheet {
            seedIndex: browser.selectedPreset
            hasBack: true
            onBack: browser.back()
            onSaved: (id) => browser.finish(id)
            onDismissed: browser.close()
        }
    }
}
