#pragma once

#include <QColor>
#include <QIcon>

namespace app {

// The small house the tray shows: a plain outline in one colour, drawn at
// each size the tray asks for so it stays crisp on any panel.
class HouseSymbol {
public:
    static QIcon icon(const QColor& colour);
    static QPixmap pixmap(int size, const QColor& colour);
};

} // namespace app
