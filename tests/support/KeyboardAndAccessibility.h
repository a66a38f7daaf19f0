#pragma once

#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

namespace testsupport {

// Presses Tab until the item named `name` holds the keyboard, as a person
// without a mouse would; false after `maxTabs` presses.
inline bool tabTo(QQuickWindow& window, const QString& name, int maxTabs = 60)
{
    for (int i = 0; i <= maxTabs; ++i) {
        QQuickItem* focused = window.activeFocusItem();
        if (focused && focused->objectName() == name)
            return true;
        QTest::keyClick(&window, Qt::Key_Tab);
        settle(10);
    }
    return false;
}

// The visible nodes of the window's accessibility tree, as a screen reader
// gets it (the caller turns accessibility on before making the window, as a
// screen reader running at start-up does; turning it on again would have
// every control restate its template defaults), with this role whose name satisfies `matches`, in tree order (a
// sheet over the page comes after the page).
inline QList<QAccessibleInterface*> findAllAccessible(
    QWindow& window, QAccessible::Role role, const std::function<bool(const QString&)>& matches)
{
    QList<QAccessibleInterface*> found;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible)
            return;
        if (node->role() == role && matches(node->text(QAccessible::Name)))
            found << node;
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&window));
    return found;
}

// The visible tree, one node a line, for a failure message.
inline std::string describeAccessibleTree(QWindow& window)
{
    QString out;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || node->state().invisible)
            return;
        out += QString(depth * 2, QLatin1Char(' ')) + QString::number(int(node->role()), 16) + QLatin1Char(' ')
            + node->text(QAccessible::Name) + QLatin1Char('\n');
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
    out += QStringLiteral("window: %1, %2 children, active %3\n")
               .arg(top ? QString::number(int(top->role()), 16) : QStringLiteral("none"))
               .arg(top ? top->childCount() : -1)
               .arg(QAccessible::isActive());
    walk(top, 0);
    return out.toStdString();
}

inline QAccessibleInterface* findAccessible(
    QWindow& window, QAccessible::Role role, const std::function<bool(const QString&)>& matches)
{
    const QList<QAccessibleInterface*> found = findAllAccessible(window, role, matches);
    return found.isEmpty() ? nullptr : found.first();
}

inline QAccessibleInterface* findAccessible(QWindow& window, QAccessible::Role role, const QString& name)
{
    return findAccessible(window, role, [&](const QString& n) { return n == name; });
}

// Runs the node's default action (press, else toggle) the way the desktop's
// accessibility bridge does; false when it has none.
inline bool pressAccessible(QAccessibleInterface* node)
{
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    if (names.contains(QAccessibleActionInterface::pressAction()))
        actions->doAction(QAccessibleActionInterface::pressAction());
    else if (names.contains(QAccessibleActionInterface::toggleAction()))
        actions->doAction(QAccessibleActionInterface::toggleAction());
    else
        return false;
    settle(30);
    return true;
}

// Finds the node (waiting for it to appear, as a step's entrance animates)
// and presses it.
inline bool pressAccessible(QWindow& window, QAccessible::Role role, const QString& name, int timeoutMs = 3000)
{
    QAccessibleInterface* node = nullptr;
    if (!waitUntil([&] { return (node = findAccessible(window, role, name)) != nullptr; }, timeoutMs))
        return false;
    return pressAccessible(node);
}

} // namespace testsupport
