#include "AppIdentities.h"

#include "platform/ProcessInfo.h"

namespace appidentities {

const QSet<QString>& fileManagerIDs()
{
    static const QSet<QString> ids { kFinderID, QStringLiteral("org.gnome.Nautilus"), QStringLiteral("nautilus"),
        QStringLiteral("org.kde.dolphin"), QStringLiteral("dolphin"), QStringLiteral("thunar"),
        QStringLiteral("org.xfce.Thunar"), QStringLiteral("nemo"), QStringLiteral("caja"), QStringLiteral("pcmanfm"),
        QStringLiteral("pcmanfm-qt") };
    return ids;
}

const QStringList& excludedPrefixes()
{
    static const QStringList prefixes {
        QStringLiteral("com.apple.ArchiveUtility"),
        QStringLiteral("com.apple.AirScanLegacyDiscovery"),
        QStringLiteral("com.apple.AppSSODiagnostics"),
        QStringLiteral("com.apple.ReportCrash"),
        QStringLiteral("com.apple.ScreenSharing"),
        QStringLiteral("com.apple.installer"),
        QStringLiteral("com.apple.systempreferences"),
        QStringLiteral("com.apple.SystemSettings"),
        // The same tools on Linux desktops: settings, software installers, crash reporters.
        QStringLiteral("gnome-control-center"),
        QStringLiteral("org.gnome.Settings"),
        QStringLiteral("org.gnome.Software"),
        QStringLiteral("gnome-software"),
        QStringLiteral("systemsettings"),
        QStringLiteral("org.kde.systemsettings"),
        QStringLiteral("org.kde.discover"),
        QStringLiteral("xfce-settings-manager"),
        QStringLiteral("xfce4-settings-manager"),
        QStringLiteral("synaptic"),
        QStringLiteral("software-properties"),
        QStringLiteral("update-manager"),
        QStringLiteral("org.gnome.FileRoller"),
        QStringLiteral("apport"),
        QStringLiteral("org.kde.drkonqi"),
    };
    return prefixes;
}

QSet<QString> neverBlockedIDs()
{
    QSet<QString> ids = fileManagerIDs();
    ids.insert(kOwnID);
    ids.insert(platform::ProcessInfo::bundleIdentifier());
    return ids;
}

bool isExcluded(const QString& id)
{
    if (id == kOwnID || fileManagerIDs().contains(id))
        return true;
    for (const QString& p : excludedPrefixes())
        if (id.startsWith(p))
            return true;
    return false;
}

} // namespace appidentities
