#include "EnforcerOffWarning.h"

#include "platform/InstallLocation.h"
#include "platform/UserDefaults.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

using platform::ServiceManagement;

namespace enforcement {

std::optional<QString> EnforcerOffWarning::enforcerLoginItemWarning(bool needsEnforcerAgent, bool shouldBeActive)
{
    Inputs inputs;
    inputs.developmentRun = platform::InstallLocation::isDevelopmentRun();
    inputs.needsEnforcerAgent = needsEnforcerAgent;
    inputs.shouldBeActive = shouldBeActive;
    return enforcerLoginItemWarning(inputs);
}

std::optional<QString> EnforcerOffWarning::enforcerLoginItemWarning(const Inputs& inputs)
{
    // Only a copy that once registered the agent can have lost it.
    if (!platform::UserDefaults::standard().boolForKey(QString::fromLatin1(ServiceManagement::kLoginItemWantedKey)))
        return std::nullopt;
    if (inputs.developmentRun)
        return std::nullopt;
    if (!inputs.status || inputs.status() == ServiceManagement::Status::Enabled)
        return std::nullopt;
    if (!inputs.needsEnforcerAgent && !inputs.shouldBeActive)
        return std::nullopt;
    // Read again: the user may have acted while the rules were checked.
    if (inputs.status() == ServiceManagement::Status::RequiresApproval)
        return requiresApprovalText();
    return turnedOffText();
}

QString EnforcerOffWarning::requiresApprovalText()
{
    return QStringLiteral("Quorvanel's background blocker still needs to be allowed in System Settings. If you quit "
                          "Quorvanel, app blocks stop after a restart. Turn it on under General → Login Items & "
                          "Extensions.");
}

QString EnforcerOffWarning::turnedOffText()
{
    return QStringLiteral("Quorvanel's background blocker is turned off in System Settings. If you quit Quorvanel, "
                          "app blocks stop. Turn Quorvanel's blocker back on under General → Login Items & "
                          "Extensions.");
}

QString EnforcerOffWarning::eyebrowText() { return QStringLiteral("BACKGROUND BLOCKER IS OFF"); }

QString EnforcerOffWarning::titleText() { return QStringLiteral("Blocking stops when you quit"); }

bool EnforcerOffWarning::openLoginItemsSettings()
{
    const QString folder = ServiceManagement::backend() == ServiceManagement::Backend::Systemd
        ? ServiceManagement::userUnitDirectory()
        : ServiceManagement::autostartDirectory();
    if (!QFileInfo(folder).isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QString EnforcerOffWarning::openSettingsButtonText() { return QStringLiteral("Open System Settings"); }

QString EnforcerOffWarning::closeButtonText() { return QStringLiteral("Close"); }

} // namespace enforcement
