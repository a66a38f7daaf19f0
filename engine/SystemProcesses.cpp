/*
 * Decides whether an application counts as part of the system, the desktop or this program. Id and
 * name are lowercased and looked up whole in two fixed sets, then the id is tried against a few
 * prefixes; one match is enough. The tables are built on first use and only read afterwards. Their
 * entries must be lowercase, or they could not match.
 */
#include "SystemProcesses.h"

#include "AppIdentities.h"

#include <QSet>
#include <QStringList>

namespace systemprocesses {

namespace {

    const QSet<QString>& identities()
    {
        static const QSet<QString> ids = [] {
            QSet<QString> set { QStringLiteral("com.apple.loginwindow"), QStringLiteral("com.apple.windowserver"),
                QStringLiteral("com.apple.finder"), QStringLiteral("com.apple.dock"),
                QStringLiteral("com.apple.systemuiserver"), QStringLiteral("com.apple.controlcenter"),
                QStringLiteral("com.apple.notificationcenterui"), QStringLiteral("com.apple.spotlight"),
                QStringLiteral("com.apple.screencaptureui"), QStringLiteral("com.apple.systempreferences"),
                appidentities::kOwnID.toLower(),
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
            // The file managers come from the shared list and are lowercased here, because the
            // lookup uses a lowercased id.
            for (const QString& id : appidentities::fileManagerIDs())
                set.insert(id.toLower());
            return set;
        }();
        return ids;
    }

    const QSet<QString>& names()
    {
        // Whole names that count whatever the id is: "Settings" matches, "Settings Sync" doesn't.
        static const QSet<QString> set { QStringLiteral("loginwindow"), QStringLiteral("windowserver"),
            QStringLiteral("finder"), QStringLiteral("quorvanel"), QStringLiteral("gnome-shell"),
            QStringLiteral("plasmashell"), QStringLiteral("files"), QStringLiteral("nautilus"),
            QStringLiteral("dolphin"), QStringLiteral("thunar"), QStringLiteral("settings"),
            QStringLiteral("system settings") };
        return set;
    }

    const QStringList& prefixes()
    {
        // The final dot matters. "org.gnome.shell." covers ids below it but not
        // "org.gnome.shellfoo", and the bare "org.gnome.shell" is matched by the identity set
        // instead. An entry without the dot also covers the id itself and longer words that begin
        // with it.
        static const QStringList list { QStringLiteral("com.apple.coreservices"), QStringLiteral("org.gnome.shell."),
            QStringLiteral("org.gnome.settingsdaemon"), QStringLiteral("org.freedesktop.") };
        return list;
    }

} // namespace

bool isSystemProcess(const QString& bundleID, const QString& name)
{
    const QString id = bundleID.toLower();
    if (identities().contains(id) || names().contains(name.toLower()))
        return true;
    for (const QString& p : prefixes())
        if (id.startsWith(p))
            return true;
    return false;
}

} // namespace systemprocesses
