/*
 * Derives one fixed set of star specs from a seeded generator, then turns it into pictures and,
 * for a given time, into sprites. Both walk the specs in the same order, so sprite i shows picture
 * i. The overrides only pass the item's own state to the static functions.
 */
#include "NightSkyStars.h"

#include <QPainter>

#include <cmath>
#include <numbers>

NightSkyStars::NightSkyStars(QQuickItem* parent)
    : SpriteDecoration(2, false, parent)
{
}

const QList<NightSkyStars::Spec>& NightSkyStars::specs()
{
    static const QList<Spec> stars = [] {
        quint64 state = 1316410;
        const auto draw = [&state] {
            // Relies on unsigned overflow wrapping. The values come in sequence, so adding or
            // reordering a draw below changes every later one, and with them the sky.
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
    // The sine keeps this between 0.12 + 0.28 * 0.1 = 0.148 and 0.12 + 0.28 * 1 = 0.4.
    return 0.12 + 0.28 * (0.55 + 0.45 * std::sin(0.35 * star.speed * t + star.phase));
}

QList<QImage> NightSkyStars::pictures(qreal dpr) const { return starPictures(dpr); }

QList<QImage> NightSkyStars::starPictures(qreal dpr)
{
    QList<QImage> out;
    for (const Spec& s : specs()) {
        const double r = s.size / 2;
        // A unit of margin on each side leaves room for the antialiased rim.
        QImage image = canvas(QSizeF(2 * r + 2, 2 * r + 2), dpr);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.warm ? QColor::fromRgbF(1.0f, 0.95f, 0.86f) : QColor(Qt::white));
        painter.drawEllipse(QPointF(r + 1, r + 1), r, r);
        out << image;
    }
    return out;
}

void NightSkyStars::frame(double t, QList<Sprite>& sprites) const
{
    starSprites(t, QSizeF(width(), height()), reduceMotion(), sprites);
}

void NightSkyStars::starSprites(double t, QSizeF size, bool reduceMotion, QList<Sprite>& sprites)
{
    const auto& stars = specs();
    for (int i = 0; i < stars.size(); ++i) {
        const Spec& s = stars[i];
        // Appends to whatever the list already holds.
        sprites << Sprite { i, QPointF(s.x * size.width(), s.y * size.height()), opacityAt(s, t, reduceMotion) };
    }
}
