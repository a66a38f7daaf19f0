#include "HolidaySnowCrest.h"

#include "SnowCrestGeometry.h"
#include "StyleColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using stylecolors::colorFromHex;
using stylecolors::withAlpha;
namespace crest = snowcrestgeometry;

HolidaySnowCrest::HolidaySnowCrest(QQuickItem* parent)
    : WinterDecoration(8, parent)
{
}

void HolidaySnowCrest::setTrigger(bool trigger)
{
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    m_shakeTimestamp = frameTime();
    emit triggerChanged();
    update();
}

void HolidaySnowCrest::paint(QPainter* painter)
{
    const double w = width() - 2 * crest::kSideMargin;
    const double h = height() - crest::kTopMargin - crest::kBottomMargin;
    if (!isShown() || !crest::fits(w, h))
        return;
    const crest::Frame f = crest::frame(w, h, frameTime(), m_shakeTimestamp, reduceMotion());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const auto& flake : f.flakes) {
        painter->setBrush(withAlpha(Qt::white, flake.opacity));
        painter->drawEllipse(flake.centre, flake.radius, flake.radius);
    }

    QPainterPath outline(f.top.front());
    for (size_t i = 1; i < f.top.size(); ++i)
        outline.lineTo(f.top[i]);
    for (auto it = f.bottom.rbegin(); it != f.bottom.rend(); ++it)
        outline.lineTo(*it);
    outline.closeSubpath();
    painter->setBrush(withAlpha(colorFromHex(QStringLiteral("5C331D")), 0.22));
    painter->drawPath(outline.translated(0, 2.2));
    const double mid = crest::kSideMargin + w / 2;
    QLinearGradient snow(mid, crest::kTopMargin - 12, mid, crest::kTopMargin + 11);
    snow.setColorAt(0, Qt::white);
    snow.setColorAt(0.54, colorFromHex(QStringLiteral("F6FAFF")));
    snow.setColorAt(0.86, colorFromHex(QStringLiteral("CFE3FF")));
    snow.setColorAt(1, colorFromHex(QStringLiteral("B8D4FA")));
    painter->setBrush(snow);
    painter->drawPath(outline);

    QPainterPath ridge(f.top.front());
    for (size_t i = 1; i < f.top.size(); ++i)
        ridge.lineTo(f.top[i]);
    painter->strokePath(ridge, QPen(withAlpha(Qt::white, 0.95), 1.2));

    for (const auto& glint : f.glints) {
        painter->setBrush(withAlpha(Qt::white, glint.opacity));
        painter->drawEllipse(glint.centre, glint.radius, glint.radius);
    }
    for (const auto& chunk : f.chunks) {
        if (chunk.shadow) {
            painter->setBrush(withAlpha(Qt::black, 0.14 * chunk.fade));
            painter->drawEllipse(chunk.centre + QPointF(0, 1.6), chunk.rx, chunk.ry);
        }
        QLinearGradient body(
            chunk.centre.x(), chunk.centre.y() - chunk.ry, chunk.centre.x(), chunk.centre.y() + chunk.ry);
        body.setColorAt(0, withAlpha(Qt::white, 0.96 * chunk.fade));
        body.setColorAt(1, withAlpha(colorFromHex(QStringLiteral("CFE3FF")), 0.9 * chunk.fade));
        painter->setBrush(body);
        painter->drawEllipse(chunk.centre, chunk.rx, chunk.ry);
    }
    for (const auto& puff : f.puffs) {
        painter->setBrush(withAlpha(Qt::white, puff.opacity));
        painter->drawEllipse(puff.centre, puff.radius, puff.radius);
    }
}
