import QtQuick
import Quorvanel.Style
import Quorvanel.Blocklist

// The Websites tab: add a host name, see the list, remove one unless a block
// protects it.
Column {
    id: root
    readonly property BlocklistWebsitesTabModel model: sites
    spacing: 12

    BlocklistWebsitesTabModel { id: sites }

    Column {
        width: parent.width
        spacing: 4
        KitText {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Block specific websites by hostname. The network filter drops them in every browser, including private windows."
            size: Theme.fontFootnote
            weight: Font.Medium
            color: Theme.textSecondary
        }
        KitText {
            width: parent.width
            wrapMode: Text.Wrap
            text: "Tip: type just the bare domain — e.g. \"" + sites.exampleDomain + "\". We auto-cover www. and m. variants."
            size: Theme.fontCaption
            weight: Font.Medium
            color: Theme.textMuted
        }
    }
    Rectangle {
        width: parent.width
        height: 52
        radius: Theme.radiusRow
        color: Theme.alpha(Theme.textOnSky, 0.05)
        border.color: Theme.glassFillRaised
        LineGlyph {
            id: globeGlyph
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            kind: "globe"
            size: 15
            color: Theme.textMuted
        }
        KitTextField {
            id: input
            frame: parent
            objectName: "domainInput"
            placeholderText: "e.g. " + sites.exampleDomain
            anchors.left: globeGlyph.right
            anchors.leftMargin: 8
            anchors.right: addButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontHeadline
            selectByMouse: true
            clip: true
            text: sites.newDomain
            onTextChanged: sites.newDomain = text
            onAccepted: sites.add()
            KitText {
                weight: Font.Normal
                visible: input.text === ""
                anchors.verticalCenter: parent.verticalCenter
                text: "e.g. " + sites.exampleDomain
                size: Theme.fontHeadline
                color: Theme.textMuted
            }
        }
        SheetActionButton {
            id: addButton
            objectName: "addDomainButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 18 * 2 + 34
            height: 36
            radius: Theme.radiusRow
            fontSize: Theme.fontSubhead
            text: "Add"
            textColor: Theme.ink
            color: Theme.accent
            enabled: sites.canAdd
            opacity: enabled ? 1 : 0.5
            onClicked: sites.add()
        }
    }
    KitText {
        objectName: "websiteError"
        visible: sites.error !== ""
        width: parent.width
        wrapMode: Text.Wrap
        text: sites.error
        size: Theme.fontCaption
        weight: Font.Medium
        color: Theme.alert
    }
    Column {
        visible: sites.domains.length > 0
        width: parent.width
        spacing: 6
        Repeater {
            model: sites.domains
            Rectangle {
                objectName: "domainRow_" + modelData
                width: parent.width
                height: 36
                radius: Theme.radiusSmall
                color: Theme.alpha(Theme.textOnSky, 0.04)
                border.color: Theme.glassFill
                clip: true
                LineGlyph {
                    id: nosign
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    kind: "nosign"
                    size: 11
                    color: Theme.textMuted
                }
                KitText {
                    weight: Font.Normal
                    anchors.left: nosign.right
                    anchors.leftMargin: 10
                    anchors.right: remove.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                }
                KitButton {
                    id: remove
                    objectName: "removeDomain_" + modelData
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    Symbol { anchors.centerIn: parent; name: "xmark"; size: 10; opacity: 0.5 }
                    onClicked: sites.remove(modelData)
                    text: "Remove " + modelData
                    toolTip: "Remove"
                }
            }
        }
    }
    Column {
        visible: sites.domains.length === 0
        width: parent.width
        topPadding: 24
        bottomPadding: 24
        spacing: 10
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 90
            source: Theme.image(WinterTheme.seasonalHouseImageName("house_0"))
            sourceSize: Qt.size(240, 180)
            fillMode: Image.PreserveAspectFit
        }
        KitText {
            weight: Font.Normal
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No websites yet. Add a domain above."
            size: Theme.fontCallout
            color: Theme.textOnSkyMuted
        }
    }
}
