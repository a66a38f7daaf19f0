#pragma once

#include "GlassSpring.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// View model of the vertical glass list of an option picker: the lens rests
// on the selected row, rises a little and glides to the row under a hovering
// pointer, lifts fully and follows a press, and the release commits the row
// under the pointer (a locked row too: its owner decides what happens).
class GlassListModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rowCount READ rowCount NOTIFY layoutChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(qreal rowHeight READ rowHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal padX READ padX CONSTANT)
    Q_PROPERTY(qreal padY READ padY CONSTANT)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal lensY READ lensY NOTIFY lensChanged)
    Q_PROPERTY(qreal lensHalfWidth READ lensHalfWidth NOTIFY lensChanged)
    Q_PROPERTY(qreal lensHalfHeight READ lensHalfHeight NOTIFY lensChanged)
    Q_PROPERTY(qreal elevation READ elevation NOTIFY lensChanged)
    Q_PROPERTY(bool hovering READ isHovering NOTIFY selectionChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY selectionChanged)
public:
    explicit GlassListModel(QObject* parent = nullptr);

    int rowCount() const { return m_rowCount; }
    int selectedIndex() const { return m_selectedIndex; }
    qreal rowHeight() const { return m_rowHeight; }
    qreal padX() const { return 8; }
    qreal padY() const { return 6; }
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    qreal lensY() const { return m_spring.current; }
    qreal lensHalfWidth() const;
    qreal lensHalfHeight() const;
    qreal elevation() const;
    bool isHovering() const { return m_hovering; }
    bool isDragging() const { return m_spring.dragging; }

    Q_INVOKABLE qreal rowCenterY(int index) const;
    Q_INVOKABLE int rowIndex(qreal y) const;

    Q_INVOKABLE void configure(int count, int selectedIndex, qreal rowHeight, bool reduceMotion);
    Q_INVOKABLE void hoverEnter(qreal y);
    Q_INVOKABLE void hoverMove(qreal y);
    Q_INVOKABLE void hoverExit();
    Q_INVOKABLE void press(qreal y);
    Q_INVOKABLE void drag(qreal y);
    Q_INVOKABLE void release(qreal y);

    GlassSpring& spring() { return m_spring; }

signals:
    void commitIndex(int index);
    void layoutChanged();
    void selectionChanged();
    void lensChanged();

private:
    void follow(qreal y);

    GlassSpring m_spring { GlassSpring::Kind::List };
    int m_rowCount = 1;
    int m_selectedIndex = 0;
    qreal m_rowHeight = 34;
    qreal m_width = 0;
    bool m_reduceMotion = false;
    bool m_initialized = false;
    bool m_hovering = false;
};
