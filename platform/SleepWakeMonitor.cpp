#include "SleepWakeMonitor.h"

#include "Logind.h"

#include <QLoggingCategory>

namespace platform {
namespace {
    Q_LOGGING_CATEGORY(lcSleep, "com.quorvanel.SleepWakeMonitor")

    const QString& kLogindService = logind::kService;
    const QString& kLogindPath = logind::kPath;
    const QString& kLogindManager = logind::kManager;
} // namespace

SleepWakeMonitor& SleepWakeMonitor::shared()
{
    static SleepWakeMonitor* instance = new SleepWakeMonitor();
    return *instance;
}

SleepWakeMonitor::SleepWakeMonitor()
{
    if (!watch(QDBusConnection::systemBus()))
        qCInfo(lcSleep) << "No system bus: wake from sleep is not observed";
}

bool SleepWakeMonitor::watch(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return false;
    // Subscribing by the well-known name makes the bus deliver the signal only
    // from the name's owner, so no other client can fake a wake.
    QDBusConnection connection(bus);
    const bool ok = connection.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"),
        this, SLOT(onPrepareForSleep(bool)));
    m_watching = m_watching || ok;
    return ok;
}

void SleepWakeMonitor::postDidWake() { emit didWake(); }

void SleepWakeMonitor::onPrepareForSleep(bool sleeping)
{
    if (sleeping) {
        emit willSleep();
    } else {
        qCInfo(lcSleep) << "Woke from sleep";
        emit didWake();
    }
}

} // namespace platform
