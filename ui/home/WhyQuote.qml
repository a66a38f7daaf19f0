import QtQuick
import Quorvanel.Style

// The personal note in typographic quotes, wrapped, never cut short; nothing
// at all when there is no note.
KitText {
    property string quote
    visible: quote.length > 0
    text: quote
    size: Theme.fontSubhead
    horizontalAlignment: Text.AlignHCenter
    color: Theme.alpha(Theme.textOnSky, 0.78)
    wrapMode: Text.Wrap
    elide: Text.ElideNone
}
