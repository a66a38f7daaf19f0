#pragma once

#include <QList>
#include <QString>

// Agents are started detached (double fork), so they are nobody's child.
// A test becomes a child subreaper to adopt them, which lets it find every
// process it caused, and kill and reap them at the end.
class ChildProcesses {
public:
    static void becomeSubreaper();
    // Living (not zombie) children whose command line holds `argument`.
    static QList<qint64> childrenWithArgument(const QString& argument);
    // SIGKILL and reap every child left; call when no QProcess is alive.
    static void killAndReapAll();
};
