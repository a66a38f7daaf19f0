#pragma once

#include "GlassSpring.h"

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// View model of the glass on/off switch: decides where the thumb is, how far
// it is lifted and what a press, a drag or a tap asks the owner to store.
// The value shown changes only when the owner hands its value back (apply),
// so an owner that refuses a change springs the thumb back.
class GlassToggleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOn READ isOn NOTIFY stateChanged)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY stateChanged)
    Q_PROPERTY(qreal thumbX READ thumbX NOTIFY lensChanged)
    Q_PROPERTY(qreal elevation READ elevation NOTIFY lensChanged)
    Q_PROPERTY(qreal thumbHalfWidth READ thumbHalfWidth NOTIFY lensChanged)
    Q_PROPERTY(qreal thumbHalfHeight READ thumbHalfHeight NOTIFY lensChanged)
    Q_PROPERTY(qreal onMix READ onMix NOTIFY lensChanged)
    Q_PROPERTY(qreal enabledAlpha READ enabledAlpha NOTIFY stateChanged)
public:
    // The switch's canvas and track, in points; the thumb rests 3 points
    // inside the track at either end.
    static constexpr qreal kCanvasWidth = 70, kCanvasHeight = 44;
    static constexpr qreal kTrackX = 8, kTrackY = 7, kTrackWidth = 54, kTrackHeight = 30;
    static constexpr qreal kOffX = 24.5, kOnX = 45.5, kThumbY = 22, kMiddleX = 35;

    explicit GlassToggleModel(QObject* parent = nullptr);

    bool isOn() const { return m_isOn; }
    bool isEnabled() const { return m_enabled; }
    bool isDragging() const { return m_spring.dragging; }
    qreal thumbX() const { return m_spring.current; }
    qreal elevation() const;
    qreal thumbHalfWidth() const;
    qreal thumbHalfHeight() const;
    qreal onMix() const;
    qreal enabledAlpha() const { return m_enabled ? 1.0 : 0.45; }

    Q_INVOKABLE void apply(bool isOn, bool enabled, bool reduceMotion);
    Q_INVOKABLE void press(qreal x, qreal y);
    Q_INVOKABLE void drag(qreal x, qreal y);
    Q_INVOKABLE void release(qreal x, qreal y);

    GlassSpring& spring() { return m_spring; }

signals:
    // Asks the owner to store a new value.
    void requestSet(bool value);
    void stateChanged();
    void lensChanged();

private:
    GlassSpring m_spring { GlassSpring::Kind::Toggle };
    bool m_initialized = false;
    bool m_isOn = false;
    bool m_enabled = true;
    bool m_reduceMotion = false;
    QPointF m_downPoint;
    QTimer m_tapRelease;
};
