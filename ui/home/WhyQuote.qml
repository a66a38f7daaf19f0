import QtQuick

// The personal note in typographic quotes, wrapped, never cut short; nothing
// at all when there is no note.
HomeText {
    property string quote
    visible: quote.length > 0
    text: quote
    size: 15
    color: Qt.rgba(1, 1, 1, 0.78)
    wrapMode: Text.Wrap
}
