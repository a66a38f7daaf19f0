#include "NightSkyStars.h"

#include "StyleTime.h"

#include "platform/ReduceMotion.h"

#include <QPainter>

#include <cmath>
#include <numbers>

NightSkyStars::NightSkyStars(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    connect(&platform::ReduceMotion::shared(), &platform::ReduceMotion::enabledChanged, this, [this] {
        restartTimer();
        update();
    });
    restartTimer();
}

void NightSkyStars::restartTimer() { m_timer.start(platform::ReduceMotion::shared().enabled() ? 60'000 : 500); }

const QList<NightSkyStars::Spec>& NightSkyStars::specs()
{
    static const QList<Spec> stars = [] {
        quint64 state = 1316410;
        const auto draw = [&state] {
            state = state * 6364136223846793005ULL + 1;
            return double((state >> 33) % 10000) / 10000.0;
        };
        QList<Spec> out;
        for (int i = 0; i < 26; ++i) {
            Spec s {};
            s.x = 0.03 + 0.94 * draw();
            s.y = 0.02 + 0.96 * draw();
            s.size = 1.15 + 1.7 * draw();
            s.speed = 0.55 + 1.5 * draw();
            s.phase = 2 * std::numbers::pi * draw();
            s.warm = i % 5 == 0;
            out << s;
        }
        return out;
    }();
    return stars;
}

double NightSkyStars::opacityAt(const Spec& star, double t, bool reduceMotion)
{
    if (reduceMotion)
        return 0.218;
    return 0.12 + 0.28 * (0.55 + 0.45 * std::sin(0.35 * star.speed * t + star.phase));
}

void NightSkyStars::paint(QPainter* painter)
{
    const double t = styletime::referenceSeconds();
    const bool reduce = platform::ReduceMotion::shared().enabled();
    const double w = width(), h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const Spec& s : specs()) {
        QColor c = s.warm ? QColor::fromRgbF(1.0f, 0.95f, 0.86f) : QColor(Qt::white);
        c.setAlphaF(float(opacityAt(s, t, reduce)));
        painter->setBrush(c);
        painter->drawEllipse(QPointF(s.x * w, s.y * h), s.size / 2, s.size / 2);
    }
}
