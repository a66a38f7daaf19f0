#pragma once

#include <QString>

// Names of the login manager on the system bus, shared by its watchers.
namespace platform::logind {

inline const QString kService = QStringLiteral("org.freedesktop.login1");
inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
inline const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace platform::logind
