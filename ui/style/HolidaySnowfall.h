#pragma once

#include "WinterDecoration.h"

#include <QMetaObject>
#include <QRegion>

// The winter layer of the night sky: a faint cold glow at the top and the
// bottom and 78 falling flakes (the still far and middle flakes with reduce
// motion). Up to 45 frames a second. No flake falls behind a glass surface
// of the window (see SnowShelter).
class HolidaySnowfall : public WinterDecoration {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HolidaySnowfall(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // Drawn again when a surface moved, appeared or left since the last
    // paint: with reduce motion nothing else would for a minute.
    void followShelters();

    QRegion m_paintedShelter;
    QMetaObject::Connection m_frameHook;
};
