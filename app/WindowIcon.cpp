/*
 * Picks the icon from three sources in turn and sets it on the running GUI application at most
 * once per process.
 */
#include "WindowIcon.h"

#include "HouseSymbol.h"

#include <QFile>
#include <QGuiApplication>

namespace app {

QIcon WindowIcon::icon()
{
    const QIcon themed = QIcon::fromTheme(kIconName);
    if (!themed.isNull())
        return themed;
    const QString bundled = QStringLiteral(":/quorvanel/images/AppIcon.svg");
    if (QFile::exists(bundled))
        return QIcon(bundled);
    return HouseSymbol::icon(QColor(0xF4, 0xB4, 0x8C));
}

void WindowIcon::apply()
{
    static bool applied = false;
    // Without a QGuiApplication the flag stays false, so a later call can still succeed.
    if (applied || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    applied = true;
    QGuiApplication::setWindowIcon(icon());
}

} // namespace app
