/*
 * Decides from an application's id or name whether it is kept out of blocking, spared from
 * termination, or counted as part of the desktop. The shared lists are built on first call and
 * handed out by reference. isExcluded() and isNeverTerminated() compare ids in their own case, the
 * second building on the first. isSystemProcess() compares lower-case copies against lists of its
 * own, so an entry added to the excluded prefixes does not reach it.
 */
#include "AppIdentities.h"

namespace appidentities {
namespace {

    // The rules' own form of the identities above, by their prefix.
    const QString kMacPrefix = QStringLiteral("com.apple.");
    const QString kLoginWindowID = QStringLiteral("com.apple.loginwindow");

    // Case counts here, and an empty list matches nothing. An empty prefix must not enter a list,
    // as it would match any non-empty id.
    bool startsWithAny(const QString& id, const QStringList& prefixes)
    {
        for (const QString& p : prefixes)
            if (id.startsWith(p))
                return true;
        return false;
    }

    // The settings, which stay open so the user can change what is blocked.
    const QStringList& settingsPrefixes()
    {
        static const QStringList prefixes { QStringLiteral("com.apple.systempreferences"),
            QStringLiteral("com.apple.SystemSettings") };
        return prefixes;
    }

    const QSet<QString>& systemIdentities()
    {
        static const QSet<QString> ids = [] {
            QSet<QString> set { kLoginWindowID, QStringLiteral("com.apple.windowserver"), kFinderID,
                QStringLiteral("com.apple.dock"), QStringLiteral("com.apple.systemuiserver"),
                QStringLiteral("com.apple.controlcenter"), QStringLiteral("com.apple.notificationcenterui"),
                QStringLiteral("com.apple.spotlight"), QStringLiteral("com.apple.screencaptureui"),
                QStringLiteral("com.apple.systempreferences"), kOwnID,
                // The desktop shells, panels and docks.
                QStringLiteral("org.gnome.shell"), QStringLiteral("gnome-shell"),
                QStringLiteral("org.gnome.shell.extensions"), QStringLiteral("org.kde.plasmashell"),
                QStringLiteral("plasmashell"), QStringLiteral("org.kde.krunner"), QStringLiteral("xfce4-panel"),
                QStringLiteral("xfdesktop"), QStringLiteral("lxpanel"), QStringLiteral("lxqt-panel"),
                QStringLiteral("mate-panel"), QStringLiteral("cinnamon"), QStringLiteral("plank"),
                QStringLiteral("openbox"),
                // Session, lock and login screens.
                QStringLiteral("gnome-session"), QStringLiteral("ksmserver"), QStringLiteral("xfce4-session"),
                QStringLiteral("lxsession"), QStringLiteral("gdm"), QStringLiteral("sddm"), QStringLiteral("lightdm"),
                QStringLiteral("kscreenlocker_greet"), QStringLiteral("xscreensaver"),
                // System settings and the screenshot tools.
                QStringLiteral("gnome-control-center"), QStringLiteral("org.gnome.settings"),
                QStringLiteral("systemsettings"), QStringLiteral("org.kde.systemsettings"),
                QStringLiteral("xfce-settings-manager"), QStringLiteral("xfce4-settings-manager"),
                QStringLiteral("org.gnome.screenshot"), QStringLiteral("org.kde.spectacle") };
            // The file managers join before the lower-casing below, so that `org.gnome.Nautilus`
            // is stored as `org.gnome.nautilus`, the form isSystemProcess() looks up.
            set.unite(fileManagerIDs());
            QSet<QString> lower;
            for (const QString& id : std::as_const(set))
                lower.insert(id.toLower());
            return lower;
        }();
        return ids;
    }

    const QSet<QString>& systemNames()
    {
        // Compared with a lower-cased name, so a new entry must be written in lower case or it can
        // never match.
        static const QSet<QString> set { QStringLiteral("loginwindow"), QStringLiteral("windowserver"),
            QStringLiteral("finder"), QStringLiteral("quorvanel"), QStringLiteral("gnome-shell"),
            QStringLiteral("plasmashell"), QStringLiteral("files"), QStringLiteral("nautilus"),
            QStringLiteral("dolphin"), QStringLiteral("thunar"), QStringLiteral("settings"),
            QStringLiteral("system settings") };
        return set;
    }

    const QStringList& systemPrefixes()
    {
        // These are tested against a lower-cased id and must be lower case too. The closing dot in
        // `org.gnome.shell.` limits the match to ids below the shell's own, which
        // systemIdentities() holds as an exact entry.
        static const QStringList list { QStringLiteral("com.apple.coreservices"), QStringLiteral("org.gnome.shell."),
            QStringLiteral("org.gnome.settingsdaemon"), QStringLiteral("org.freedesktop.") };
        return list;
    }

} // namespace

const QSet<QString>& fileManagerIDs()
{
    // Matched as whole ids in exact case by isExcluded() and isNeverTerminated(), which is why one
    // program can need several spellings, such as `thunar` and `org.xfce.Thunar`.
    static const QSet<QString> ids { kFinderID, QStringLiteral("org.gnome.Nautilus"), QStringLiteral("nautilus"),
        QStringLiteral("org.kde.dolphin"), QStringLiteral("dolphin"), QStringLiteral("thunar"),
        QStringLiteral("org.xfce.Thunar"), QStringLiteral("nemo"), QStringLiteral("caja"), QStringLiteral("pcmanfm"),
        QStringLiteral("pcmanfm-qt") };
    return ids;
}

const QStringList& excludedPrefixes()
{
    static const QStringList prefixes = [] {
        QStringList list {
            QStringLiteral("com.apple.ArchiveUtility"),
            QStringLiteral("com.apple.AirScanLegacyDiscovery"),
            QStringLiteral("com.apple.AppSSODiagnostics"),
            QStringLiteral("com.apple.ReportCrash"),
            QStringLiteral("com.apple.ScreenSharing"),
            QStringLiteral("com.apple.installer"),
        };
        // Taken from the same list that isNeverTerminated() checks, so a settings id added there
        // is both excluded and spared from termination.
        list << settingsPrefixes();
        // The same tools on Linux desktops: settings, software installers, crash reporters.
        list << QStringList {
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
        return list;
    }();
    return prefixes;
}

const QStringList& webAppPrefixes()
{
    // The added dot makes the prefix match one installed web app, such as
    // `com.apple.Safari.WebApp.X`, but not the bare host id.
    static const QStringList prefixes { kSafariWebAppID + QLatin1Char('.'),
        QStringLiteral("org.gnome.Epiphany.WebApp_"), QStringLiteral("chrome-"), QStringLiteral("msedge-"),
        QStringLiteral("brave-") };
    return prefixes;
}

QSet<QString> neverBlockedIDs()
{
    // This is a copy, so the insert below leaves the shared file manager set as it was.
    QSet<QString> ids = fileManagerIDs();
    ids.insert(kOwnID);
    return ids;
}

bool isExcluded(const QString& id)
{
    // The first two tests need the whole id, the last only its beginning: `synaptic-extra` is
    // excluded through `synaptic`, while `nemo-extra` is not excluded through `nemo`.
    return id == kOwnID || fileManagerIDs().contains(id) || startsWithAny(id, excludedPrefixes());
}

// Narrower than isExcluded() for `com.apple.` ids. `com.apple.installer` is excluded, yet it is
// neither a settings id nor free of that prefix, so the answer is false; `synaptic` is excluded
// and lacks the prefix, so the answer is true.
bool isNeverTerminated(const QString& id)
{
    if (id == kOwnID || fileManagerIDs().contains(id) || id == kLoginWindowID || startsWithAny(id, settingsPrefixes()))
        return true;
    // The desktop's own session and settings tools stand in for the login window and System Settings.
    return isExcluded(id) && !id.startsWith(kMacPrefix);
}

// Any one match is enough. An app named `Files` counts as part of the desktop whatever its id, and
// with an empty id the name alone decides.
bool isSystemProcess(const QString& bundleID, const QString& name)
{
    const QString id = bundleID.toLower();
    return systemIdentities().contains(id) || systemNames().contains(name.toLower())
        || startsWithAny(id, systemPrefixes());
}

} // namespace appidentities
