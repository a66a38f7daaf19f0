#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Keeps Tab and Shift+Tab inside an open sheet: while `active`, a Tab from a
// control of `scope` goes to the next control of `scope`, wrapping at its
// ends, and never to the page beneath. Qt Quick moves focus on Tab inside
// the focused control itself, before any ancestor hears the key, so the
// fence listens on the window. A fence made later (a sheet over a sheet)
// hears the key first.
class SheetTabFence : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
public:
    explicit SheetTabFence(QObject* parent = nullptr);
    ~SheetTabFence() override;

    QQuickItem* scope() const { return m_scope; }
    void setScope(QQuickItem* scope);
    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The control Tab (forward) or Shift+Tab leads to from `from`, kept
    // inside `scope`; null when the scope holds no control.
    static QQuickItem* step(QQuickItem* scope, QQuickItem* from, bool forward);

    // Whether an open sheet lies over `item`: the item is beneath the sheet's
    // parent and not in that sheet or in one opened after it. Assistive
    // technology is told such a control is not shown, so only the sheet is
    // read and pressed.
    static bool covers(const QQuickItem* item);

signals:
    void scopeChanged();
    void activeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rewatch();
    // The sheet opened last in this window that is still shown.
    bool isTopmost() const;
    // The keys are nowhere or on a control this sheet covers (the sheet
    // over it closed, say): they go back into the sheet.
    bool strayKeys(const QQuickItem* focused) const;
    void keepKeysInside();

    QPointer<QQuickItem> m_scope;
    QPointer<QQuickWindow> m_window;
    bool m_active = false;
    // Whether a key came after the last click, for the ring.
    bool m_keysLast = false;
};
