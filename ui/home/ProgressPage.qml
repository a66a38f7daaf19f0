import QtQuick
import Quorvanel.Style
import Quorvanel.Home

// The progress section: the streak with its house and detailed track, the
// month calendar and today's three most-used applications.
Item {
    id: root
    objectName: "progressPage"
    property QtObject appState
    readonly property ProgressViewModel model: progress

    ProgressViewModel {
        id: progress
        appState: root.appState
    }
    onVisibleChanged: if (visible) progress.refresh()

    Flickable {
        id: scroll
        objectName: "progressScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 52
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        readonly property real margin: progress.horizontalMargin(width)

        Column {
            id: column
            y: 12
            width: Math.min(720, scroll.width - 2 * scroll.margin)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 28

            Column {
                objectName: "streakHeader"
                width: parent.width
                spacing: 4
                FeatheredHouse {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 280; height: 280
                    name: progress.houseName
                    seasonalName: progress.houseImage
                }
                KitText {
                    objectName: "streakNumber"
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width
                    text: progress.streakDays
                    size: Theme.fontNumeral
                    weight: Font.Bold
                }
                KitText {
                    size: Theme.fontSubhead
                    horizontalAlignment: Text.AlignHCenter
                    width: parent.width
                    text: "days clean"
                    color: Theme.textOnSkyMuted
                }
                Item { width: 1; height: progress.quote.length > 0 ? 2 : 0 }
                WhyQuote {
                    x: 24
                    width: parent.width - 48
                    quote: progress.quote
                }
                Item { width: 1; height: 10 }
                MilestoneTrack {
                    objectName: "milestoneTrack"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(640, parent.width)
                    height: implicitHeight
                    streakDays: progress.streakDays
                    detailed: true
                }
            }

            ProgressCalendar {
                objectName: "calendar"
                width: parent.width
                model: progress.calendar
            }

            GlassCard {
                objectName: "mostUsedCard"
                width: parent.width
                padding: 20
                Column {
                    width: parent.width
                    spacing: 12
                    KitText {
                        horizontalAlignment: Text.AlignHCenter
                        text: "MOST USED TODAY"
                        size: Theme.fontCaption
                        font.letterSpacing: 1.5
                        color: Theme.textOnSkyMuted
                    }
                    KitText {
                        objectName: "emptyUsage"
                        size: Theme.fontSubhead
                        horizontalAlignment: Text.AlignHCenter
                        visible: progress.usageRows.length === 0
                        width: parent.width
                        text: "Start your first block to see your progress"
                        color: Theme.textOnSkyMuted
                    }
                    Column {
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: progress.usageRows
                            UsageBarRow {
                                objectName: "usageRow"
                                width: parent.width
                                entry: modelData
                            }
                        }
                    }
                }
            }
        }
    }
}
