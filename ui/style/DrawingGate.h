#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

// Whether what an item draws can be seen at all: the item is visible, its
// window is shown, not minimised and exposed (mapped, on the current
// workspace), not covered whole by other windows where the window system
// says so, and the screen is neither locked nor handed to another session.
// Animations and timers that only draw run while it holds and stop while it
// does not, so a window nobody sees costs nothing:
//
//     NumberAnimation on x { running: DrawingGate.allowed }
//
// Attached to a non-visual object (a Timer), it follows the nearest item
// above it.
class DrawingGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("used as an attached property: DrawingGate.allowed")
    QML_ATTACHED(DrawingGate)
    Q_PROPERTY(bool allowed READ isAllowed NOTIFY allowedChanged)
public:
    // Follows `item` (may be null: then always allowed); owned by `parent`.
    explicit DrawingGate(QQuickItem* item, QObject* parent);

    static DrawingGate* qmlAttachedProperties(QObject* object);

    bool isAllowed() const { return m_allowed; }
    // Whether `window` can be seen now.
    static bool windowSeen(const QQuickWindow* window);

signals:
    void allowedChanged();

private:
    void follow(QQuickWindow* window);
    void refresh();

    QPointer<QQuickItem> m_item;
    QMetaObject::Connection m_windowHook;
    bool m_allowed = true;
};
