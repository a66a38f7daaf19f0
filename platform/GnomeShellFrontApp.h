#pragma once

#include "FrontAppSource.h"

#include <QDBusConnection>

class QDBusServiceWatcher;

namespace platform {

// GNOME Shell on Wayland: our small shell extension (shipped with the
// program, installed and enabled only when the user agrees) exports the
// focused application's id and pid on the session bus. Only what the bus
// name org.gnome.Shell sends is heard, and only while its owner is GNOME
// Shell's own program.
class GnomeShellFrontApp : public FrontAppSource {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.gnome.Shell");
    static inline const QString kPath = QStringLiteral("/com/trevanholt/Quorvanel/FocusedApp");
    static inline const QString kInterface = QStringLiteral("com.trevanholt.Quorvanel.FocusedApp");
    static inline const QString kUuid = QStringLiteral("front-app@quorvanel.trevanholt.com");

    // GNOME Shell's own program, by file name.
    static inline const QStringList kPrograms = { QStringLiteral("gnome-shell") };

    // Hears only a name owner that runs one of `programs`.
    explicit GnomeShellFrontApp(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr,
        const QStringList& programs = kPrograms);

    QString name() const override { return QStringLiteral("GNOME Shell"); }

    static bool isShellRunning(const QDBusConnection& bus = QDBusConnection::sessionBus());
    // Copies the extension into the user's extensions folder
    // ($XDG_DATA_HOME/gnome-shell/extensions/<uuid>); false with `error` set
    // when it could not be written. Call only when the user agreed.
    static bool installExtension(QString* error = nullptr);
    // Asks the shell to enable the installed extension; GNOME 43 on Wayland
    // sees a newly installed extension only from the next login on.
    static bool enableExtension(const QDBusConnection& bus = QDBusConnection::sessionBus(), QString* error = nullptr);
    static QString extensionDirectory();

private slots:
    void onFocusChanged(const QString& appId, uint pid);
    void onWindowOpened(const QString& appId, uint pid);

private:
    void askFocused();

    void checkOwner(const QString& owner);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QStringList m_programs;
    bool m_ownerIsShell = false;
};

} // namespace platform
