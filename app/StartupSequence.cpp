#include "StartupSequence.h"

#include "MacUpdater.h"
#include "NotificationManager.h"
#include "RoleWiring.h"
#include "WindowIcon.h"

#include "account/CrashReportingClient.h"
#include "account/MacAppState.h"
#include "account/MacPostHog.h"
#include "account/cloud/CloudBackend.h"
#include "enforcement/FocusRuntime.h"
#include "engine/MacFocusSessionSettings.h"
#include "platform/UserDefaults.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStartup, "com.quorvanel.Startup", QtInfoMsg)

namespace app {
namespace {
    QStringList& recorded()
    {
        static QStringList steps;
        return steps;
    }
} // namespace

void StartupSequence::record(const QString& step)
{
    recorded() << step;
    qCDebug(lcStartup).noquote() << "step:" << step;
}

QStringList StartupSequence::steps() { return recorded(); }

void StartupSequence::runInterfaceStartUp()
{
    // Before anything that may reach the engine: what the engine calls in
    // the layers above it is installed first.
    RoleWiring::wireInterface();
    WindowIcon::apply();
    record(QStringLiteral("window icon"));
    cloud::CloudBackend::shared();
    record(QStringLiteral("cloud backend"));
    CrashReportingClient::setCustomValue(QStringLiteral("platform"), QStringLiteral("linux"));
    record(QStringLiteral("crash reporting"));
    NotificationManager::shared();
    record(QStringLiteral("notifications"));
    MacUpdater::shared();
    record(QStringLiteral("updater"));
    MacPostHog::setup();
    record(QStringLiteral("analytics"));
    // The engine, the schedule enforcer, the focus settings and the usage
    // tracker, in that order: one wiring function owns their order.
    enforcement::FocusRuntime::startInterfaceRuntime();
    record(QStringLiteral("blocking runtime"));
}

void StartupSequence::runInterfaceQuit()
{
    MacPostHog::trackQuit(platform::UserDefaults::standard().boolForKey(MacAppState::kIntroCompletedKey));
    record(QStringLiteral("quit: analytics"));
    // The usage flush reads the daily limit's apps from the focus settings.
    MacFocusSessionSettings::shared();
    enforcement::FocusRuntime::prepareInterfaceQuit();
    record(QStringLiteral("quit: usage flushed, settings synced, enforcer running"));
}

} // namespace app
