#pragma once

#include "SpriteDecoration.h"

// The ring of twinkling stars around the house: more stars at higher stages
// (6, 8, 11, 13, 14 for stages 0 to 4). The caller gives the stage of the
// plain house picture (the engine's houseStage), so a snowy picture keeps the
// halo of its season-less name. 4 frames a second (the twinkles take seconds,
// the bob a point and a half a second), each star a picture of its own that
// bobs, swells and fades; with reduce motion once a minute,
// every star still and in place.
class HouseStarHalo : public SpriteDecoration {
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

signals:
    void stageChanged();

protected:
    QList<QImage> pictures(qreal dpr) const override;
    void frame(double t, QList<Sprite>& sprites) const override;

private:
    int m_stage = 0;
};
