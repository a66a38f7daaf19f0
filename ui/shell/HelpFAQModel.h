/*
 * Gives QML the help sheet's fixed texts and the positions of the open questions, which toggle()
 * changes and isOpen() reads. The texts are constant properties, so `expanded` is the one that
 * notifies.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

// The help sheet's questions and which of them are open. Every sheet starts
// with all questions closed; any number can be open at once.
class HelpFAQModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kicker READ kicker CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QVariantList items READ itemList CONSTANT)
    Q_PROPERTY(QList<int> expanded READ expanded NOTIFY expandedChanged)
public:
    struct Item {
        QString q;
        QString a;
    };

    explicit HelpFAQModel(QObject* parent = nullptr);

    static QList<Item> items();
    static QString supportAddress();
    static QString kicker() { return QStringLiteral("HELP & FAQ"); }
    static QString title() { return QStringLiteral("Frequently asked"); }
    static QString intro() { return QStringLiteral("Everything you need to know about Quorvanel on Linux."); }
    QVariantList itemList() const;
    QList<int> expanded() const { return m_expanded; }

    // A position out of range simply counts as closed. A QML binding that should follow changes
    // has to read `expanded`, because a method call carries no notify signal.
    Q_INVOKABLE bool isOpen(int position) const { return m_expanded.contains(position); }
    Q_INVOKABLE void toggle(int position);

signals:
    void expandedChanged();

private:
    // Kept in the order the questions were opened.
    QList<int> m_expanded;
};
