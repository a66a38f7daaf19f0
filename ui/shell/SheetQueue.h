#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The main window's sheets, shown one at a time: a sheet asked for while
// another is up waits its turn and opens when the one before it closes.
class SheetQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window owns its sheets")
    Q_PROPERTY(Sheet current READ current NOTIFY currentChanged)
public:
    enum class Sheet { None, FilterPermission, HostsCleanup, EnforcerWarning, FrontAppOffer };
    Q_ENUM(Sheet)

    explicit SheetQueue(QObject* parent = nullptr);

    Sheet current() const { return m_queue.isEmpty() ? Sheet::None : m_queue.first(); }
    bool contains(Sheet sheet) const { return m_queue.contains(sheet); }

    // Each sheet waits at most once.
    void enqueue(Sheet sheet);
    // Takes `sheet` away, shown or waiting.
    void remove(Sheet sheet);

signals:
    void currentChanged();

private:
    QList<Sheet> m_queue;
};
