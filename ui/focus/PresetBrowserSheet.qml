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
        padding: 24
        spacing: 16
        Item {
            width: parent.width; height: 40
            Column {
                spacing: 2
                FocusText { text: "Schedule presets"; size: 20; weight: Font.Bold }
                FocusText { text: "Pick a preset to customize its times and apps."; size: 12; color: Theme.alpha("white", 0.5) }
            }
            FilledButton {
                objectName: "presetClose"
                anchors.right: parent.right
                width: 30; height: 30; radius: 15
                color: Theme.alpha(Theme.hex("181E42"), 0.55)
                border.color: Theme.alpha("white", 0.16)
                FocusText { anchors.centerIn: parent; text: "✕"; size: 12; color: Theme.alpha("white", 0.75) }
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
                    GlassSurface {
                        anchors.fill: parent
                        radius: 18
                        tint: modelData.custom ? Theme.alpha(Theme.accent, 0.11) : Theme.alpha(Theme.hex("14193A"), 0.45)
                        borderOpacity: modelData.custom ? 0.24 : 0.14
                    }
                    Column {
                        x: 14; y: 12
                        width: parent.width - 28
                        spacing: 4
                        FocusIcon { name: modelData.icon; size: 36 }
                        FocusText { text: modelData.name; size: 14; weight: Font.Bold }
                        FocusText { text: modelData.subtitle; size: 12; color: Theme.alpha("white", modelData.custom ? 0.55 : 0.5); width: parent.width; maximumLineCount: 2; wrapMode: Text.Wrap }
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
