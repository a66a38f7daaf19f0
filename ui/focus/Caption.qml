import QtQuick
import Quorvanel.Style

// A section caption of a sheet.
FocusText {
    size: 11
    weight: Font.DemiBold
    font.letterSpacing: 1.5
    color: Theme.alpha("white", 0.6)
}
