#pragma once

#include <QList>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The fixed field of 26 faint stars over the window's sky. The stars come
// from a seeded generator, so every run shows the same sky; they twinkle
// slowly (redrawn twice a second, once a minute with reduce motion).
class NightSkyStars : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    struct Spec {
        double x;
        double y;
        double size;
        double speed;
        double phase;
        bool warm;
    };

    explicit NightSkyStars(QQuickItem* parent = nullptr);

    static const QList<Spec>& specs();
    // A star's opacity at `t` seconds since 2001-01-01 UTC.
    static double opacityAt(const Spec& star, double t, bool reduceMotion);

    void paint(QPainter* painter) override;

private:
    void restartTimer();
    QTimer m_timer;
};
