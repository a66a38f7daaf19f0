#pragma once

#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The ring of twinkling stars around the house: more stars at higher stages
// (6, 8, 11, 13, 14 for stages 0 to 4). The caller gives the stage of the
// plain house picture (the engine's houseStage), so a snowy picture keeps the
// halo of its season-less name. Redrawn 24 times a second; with reduce motion
// once a minute, every star still and in place.
class HouseStarHalo : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int stage READ stage WRITE setStage NOTIFY stageChanged)
public:
    struct Star {
        double x;
        double y;
        double size;
        bool warm;
        bool diamond;
        double phase;
        double speed;
        int minStage;
    };

    explicit HouseStarHalo(QQuickItem* parent = nullptr);

    int stage() const { return m_stage; }
    void setStage(int stage);

    static const QList<Star>& stars();
    static int visibleStarCount(int stage);

    void paint(QPainter* painter) override;

signals:
    void stageChanged();

private:
    void restartTimer();
    int m_stage = 0;
    QTimer m_timer;
};
