import QtQuick
import Quorvanel.Style
import Quorvanel.Settings

// The section frame with a subtitle, a card of key-value rows (one value too
// long for its line) and the "active now" badge in a narrow place.
Item {
    SkyBackground { anchors.fill: parent }
    SectionChrome {
        anchors.fill: parent
        title: "Containers"
        subtitle: "SECTION FRAME, CARD, ROWS AND BADGE"
        Column {
            width: parent.width
            spacing: 14
            Card {
                title: "DETAILS"
                Column {
                    width: parent.width
                    spacing: 10
                    KVRow { label: "Version"; value: "1.0.0 (1)" }
                    KVRow { label: "Account"; value: "someone.with.a.rather.long.address@example.org, kept on this computer and in the account's record" }
                }
            }
            Card {
                title: "RUNNING"
                Row {
                    spacing: 10
                    KitText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Morning focus"
                        color: Theme.textPrimary
                        size: Theme.fontCallout
                        weight: Font.DemiBold
                    }
                    ActiveNowBadge { anchors.verticalCenter: parent.verticalCenter }
                    Item {
                        width: 30
                        height: 20
                        clip: false
                        ActiveNowBadge { anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
    }
}
