#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Applications that must never be blocked, in one table: the identities the
// rules are written in and their equivalents on a Linux desktop (desktop-file
// ids). Blocking the file manager or the system's settings and installer
// would leave the user unable to repair their own machine.
namespace appidentities {

inline const QString kOwnID = QStringLiteral("com.trevanholt.Quorvanel");
inline const QString kFinderID = QStringLiteral("com.apple.finder");

// The file manager under every name it has (its equivalents on Linux desktops).
const QSet<QString>& fileManagerIDs();
// Prefixes of system tools that are never blocked, with their Linux equivalents.
const QStringList& excludedPrefixes();

// Our own id, our fixed id and the file managers: never stored in a blocklist.
QSet<QString> neverBlockedIDs();
bool isExcluded(const QString& id);

} // namespace appidentities
