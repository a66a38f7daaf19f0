#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the glass controls share about drawing: whether a control is large
// enough to draw at all, and the one log line when the glass cannot be drawn
// (software rendering, or a shader that failed to load) and a control falls
// back to its flat look. The controls keep working either way.
class GlassRenderer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Bounds of 2 points or less draw nothing.
    Q_INVOKABLE static bool canDraw(qreal width, qreal height);
    // Logs once per control and reason.
    Q_INVOKABLE void noteFlatLook(const QString& control, const QString& reason);

private:
    QSet<QString> m_noted;
};
