import QtQuick
import Quorvanel.Style
import Quorvanel.Focus

// Confirms strict mode for 1 to 30 days, saying what it will lock.
SheetPanel {
    id: root
    signal enable(int days)
    signal cancel()
    width: 480

    StrictSheetModel { id: sheet }

    KitText { text: "ENABLE STRICT MODE"; size: Theme.fontCaption; font.letterSpacing: 1.5; color: Theme.textOnSkyMuted }
    KitText { text: "Enable Strict Mode"; size: 24; weight: Font.Bold }
    KitText { text: sheet.leadLine; size: Theme.fontCallout; color: Theme.alpha(Theme.textOnSky, 0.72); width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
    Grid {
        id: pills
        objectName: "strictPills"
        width: parent.width
        columns: sheet.pillColumns(width)
        columnSpacing: 8
        rowSpacing: 8
        Repeater {
            model: sheet.options
            FilledButton {
                objectName: "pill" + modelData.value
                width: (pills.width - (pills.columns - 1) * 8) / pills.columns
                height: pillText.implicitHeight + 16
                radius: height / 2
                color: modelData.value === sheet.days ? Theme.peach : Theme.midnightRaised
                text: modelData.label
                checked: modelData.value === sheet.days
                arrowsMoveFocus: true
                accessibleRole: Accessible.RadioButton
                accessibleCheckable: true
                KitText {
                    id: pillText
                    anchors.centerIn: parent
                    width: parent.width - 16
                    horizontalAlignment: Text.AlignHCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    text: modelData.label
                    weight: Font.DemiBold
                    color: modelData.value === sheet.days ? Theme.navy : Theme.textOnSky
                }
                onClicked: sheet.days = modelData.value
            }
        }
    }
    Column {
        width: parent.width
        spacing: 6
        Repeater {
            model: sheet.detailLines
            KitText { text: modelData; color: Theme.alpha(Theme.textOnSky, 0.62); width: parent.width; wrapMode: Text.Wrap; elide: Text.ElideNone }
        }
    }
    FilledButton {
        objectName: "strictEnable"
        width: parent.width; height: 48; radius: Theme.radiusRow
        color: Theme.accent
        text: sheet.enableTitle
        KitText { anchors.centerIn: parent; text: sheet.enableTitle; size: Theme.fontSubhead; weight: Font.DemiBold; color: Theme.ink }
        onClicked: root.enable(sheet.days)
    }
    KitButton {
        objectName: "strictCancel"
        width: parent.width; height: 44
        KitText { anchors.centerIn: parent; text: "Cancel"; size: Theme.fontSubhead; weight: Font.DemiBold }
        onClicked: root.cancel()
        text: "Cancel"
    }
}
