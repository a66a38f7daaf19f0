#pragma once

#include <QString>

// Processes that are part of the desktop rather than applications the user
// chose to use: never listed among the most-used applications. One table with
// the identities the rules are written in and their Linux equivalents (the
// desktop shell, session, settings, file managers and our own id).
namespace systemprocesses {

// Compared in lower case: an exact identity, an exact name, or an identity
// that begins with a system prefix.
bool isSystemProcess(const QString& bundleID, const QString& name);

} // namespace systemprocesses
