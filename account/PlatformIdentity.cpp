/*
 * Supplies the fixed platform name and a system description, which falls back to kernel type and
 * version.
 */
#include "PlatformIdentity.h"

#include <QSysInfo>

QString PlatformIdentity::name() { return QStringLiteral("linux"); }

QString PlatformIdentity::systemVersion()
{
    const QString pretty = QSysInfo::prettyProductName();
    return pretty.isEmpty() ? QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion() : pretty;
}
