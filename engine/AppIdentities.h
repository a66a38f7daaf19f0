#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Every application identity the rules name, in one table: the identities
// the rules are written in and their equivalents on a Linux desktop
// (desktop-file ids). Blocking the file manager or the system's settings and
// installer would leave the user unable to repair their own machine, and the
// desktop's own parts are not applications the user chose to use.
namespace appidentities {

// Our own desktop-file id, which also names our icon in the icon theme.
inline const QString kOwnID = QStringLiteral("com.trevanholt.Quorvanel");
inline const QString kFinderID = QStringLiteral("com.apple.finder");
// The host every web app runs under until a record names the app itself.
inline const QString kSafariWebAppID = QStringLiteral("com.apple.Safari.WebApp");

// The file manager under every name it has (its equivalents on Linux desktops).
const QSet<QString>& fileManagerIDs();
// Prefixes of system tools that are never blocked, with their Linux equivalents.
const QStringList& excludedPrefixes();
// Desktop-id prefixes under which browsers install web apps, the stored
// rules' own form first.
const QStringList& webAppPrefixes();

// Our own id and the file managers: never stored in a blocklist.
QSet<QString> neverBlockedIDs();
bool isExcluded(const QString& id);
// Never terminated, whatever a list says: our own id, the file managers, the
// login window and the settings, and the desktop's own tools that stand in
// for them.
bool isNeverTerminated(const QString& id);
// Part of the desktop rather than an application the user chose to use:
// compared in lower case, an exact identity, an exact name, or an identity
// that begins with a system prefix. Never listed among the most-used apps.
bool isSystemProcess(const QString& bundleID, const QString& name);

} // namespace appidentities
