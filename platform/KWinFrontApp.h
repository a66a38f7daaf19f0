#pragma once

#include "FrontAppSource.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>

class QDBusServiceWatcher;

namespace platform {

// KDE Plasma on Wayland: a small script loaded into KWin (org.kde.KWin
// /Scripting) reports the active window's pid and desktop file name to us
// over the session bus. Only calls sent by the bus name that owns
// org.kde.KWin count, and only while that owner is KWin's own program: any
// other client of the bus could send the same words or take the name first.
class KWinFrontApp : public FrontAppSource {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.kde.KWin");
    static inline const QString kPath = QStringLiteral("/com/trevanholt/Quorvanel/FrontApp");
    static inline const QString kInterface = QStringLiteral("com.trevanholt.Quorvanel.FrontApp");
    static inline const QString kPluginName = QStringLiteral("quorvanel-front-app");

    // KWin's own programs, by file name.
    static inline const QStringList kPrograms = { QStringLiteral("kwin_wayland"), QStringLiteral("kwin_x11") };

    // Hears only a name owner that runs one of `programs`.
    explicit KWinFrontApp(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr,
        const QStringList& programs = kPrograms);
    ~KWinFrontApp() override;

    QString name() const override { return QStringLiteral("KWin"); }

    // The script as KWin gets it, addressed to `receiver` (a bus name).
    static QByteArray scriptFor(const QString& receiver);
    // Whether KWin is on this bus.
    static bool isRunning(const QDBusConnection& bus = QDBusConnection::sessionBus());

private:
    class Receiver;
    void loadScript();
    bool handleCall(const QDBusMessage& message);
    void ownerChanged(const QString& owner);

    QDBusConnection m_bus;
    Receiver* m_receiver = nullptr;
    QDBusServiceWatcher* m_watcher = nullptr;
    QStringList m_programs;
    QString m_kwinOwner;
};

} // namespace platform
