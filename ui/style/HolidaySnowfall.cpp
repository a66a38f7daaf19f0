#include "HolidaySnowfall.h"

#include "SnowParticles.h"
#include "SnowShelter.h"
#include "StyleColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

using stylecolors::colorFromHex;

HolidaySnowfall::HolidaySnowfall(QQuickItem* parent)
    : WinterDecoration(45, parent)
{
}

void HolidaySnowfall::itemChange(ItemChange change, const ItemChangeData& value)
{
    WinterDecoration::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    disconnect(m_frameHook);
    if (value.window)
        m_frameHook = connect(value.window, &QQuickWindow::afterAnimating, this, &HolidaySnowfall::followShelters);
}

void HolidaySnowfall::followShelters()
{
    if (isShown() && isVisible() && SnowShelter::coveredIn(this) != m_paintedShelter)
        update();
}

void HolidaySnowfall::paint(QPainter* painter)
{
    if (!isShown())
        return;
    const QSizeF size(width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);

    QLinearGradient glow(0, 0, 0, size.height());
    glow.setColorAt(0, withAlpha(colorFromHex(QStringLiteral("9CC4FF")), 0.06));
    glow.setColorAt(0.3, Qt::transparent);
    glow.setColorAt(0.78, Qt::transparent);
    glow.setColorAt(1, withAlpha(colorFromHex(QStringLiteral("B8D4FF")), 0.045));
    painter->fillRect(QRectF(QPointF(0, 0), size), glow);

    // The faint glow stays whole; the flakes keep out of the glass.
    m_paintedShelter = SnowShelter::coveredIn(this);
    if (!m_paintedShelter.isEmpty())
        painter->setClipRegion(QRegion(QRectF(QPointF(0, 0), size).toAlignedRect()) - m_paintedShelter);

    const QColor white(Qt::white);
    if (reduceMotion()) {
        for (const auto& p : snowparticles::table()) {
            if (p.layer == 2)
                continue;
            painter->setBrush(withAlpha(white, p.opacity * 0.75));
            painter->drawEllipse(snowparticles::stillPosition(p, size), p.radius, p.radius);
        }
        return;
    }
    const double t = frameTime();
    const QColor nearTint = colorFromHex(QStringLiteral("DCEBFF"));
    for (const auto& p : snowparticles::table()) {
        const QPointF at = snowparticles::fallingPosition(p, t, size);
        const double alpha = snowparticles::fallingAlpha(p, t);
        if (p.layer == 2) {
            QRadialGradient g(at, p.radius);
            g.setColorAt(0, withAlpha(white, alpha));
            g.setColorAt(0.5, withAlpha(nearTint, alpha * 0.42));
            g.setColorAt(1, Qt::transparent);
            painter->setBrush(g);
            painter->drawEllipse(at, p.radius, p.radius);
        } else if (p.isCrystal) {
            const double arm = p.radius * 1.55, a = p.phase + 0.35 * t;
            QPainterPath arms;
            for (int k = 0; k < 3; ++k) {
                const double angle = a + k * std::numbers::pi / 3;
                const QPointF d(arm * std::cos(angle), arm * std::sin(angle));
                arms.moveTo(at - d);
                arms.lineTo(at + d);
            }
            painter->strokePath(arms, QPen(withAlpha(white, alpha * 0.92), 0.95));
            painter->setBrush(withAlpha(white, std::min(alpha * 1.15, 1.0)));
            painter->drawEllipse(at, 1.1, 1.1);
        } else {
            painter->setBrush(withAlpha(white, alpha));
            painter->drawEllipse(at, p.radius, p.radius);
        }
    }
}
