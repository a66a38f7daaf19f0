/*
 * Decides whether the user must be told that app blocks will not outlast the window, and supplies
 * the wording of that warning. The two-flag overload gathers the live state into an Inputs and
 * passes it to the other overload, which runs the checks in a fixed order and returns the text of
 * the first that applies, or nothing. Nothing is cached here, so each call judges the state
 * afresh.
 */
#include "EnforcerOffWarning.h"

#include "platform/InstallLocation.h"
#include "platform/UserDefaults.h"

using platform::ServiceManagement;

namespace enforcement {

std::optional<QString> EnforcerOffWarning::enforcerLoginItemWarning(bool needsEnforcerAgent, bool shouldBeActive)
{
    // The status, failure and liveness readers keep their defaults from Inputs, so they query the
    // real system only if the checks get that far.
    Inputs inputs;
    inputs.developmentRun = platform::InstallLocation::isDevelopmentRun();
    inputs.needsEnforcerAgent = needsEnforcerAgent;
    inputs.shouldBeActive = shouldBeActive;
    return enforcerLoginItemWarning(inputs);
}

// The order matters: a recorded failure is reported even in a development run or when no login
// item was ever wanted, unless an agent is alive by now.
std::optional<QString> EnforcerOffWarning::enforcerLoginItemWarning(const Inputs& inputs)
{
    if (!inputs.needsEnforcerAgent && !inputs.shouldBeActive)
        return std::nullopt;
    // An agent that could not start says why, however it was started.
    if (const auto cause = inputs.agentFailure ? inputs.agentFailure() : std::nullopt;
        cause && !(inputs.agentAlive && inputs.agentAlive()))
        return agentFailedText(*cause);
    // Only a copy that once registered the agent can have lost it.
    if (!platform::UserDefaults::standard().boolForKey(ServiceManagement::kLoginItemWantedKey))
        return std::nullopt;
    if (inputs.developmentRun)
        return std::nullopt;
    // An empty status reader counts as nothing to warn about.
    if (!inputs.status || inputs.status() == ServiceManagement::Status::Enabled)
        return std::nullopt;
    // Read again: the user may have acted while the rules were checked.
    if (inputs.status() == ServiceManagement::Status::RequiresApproval)
        return requiresApprovalText();
    return turnedOffText();
}

QString EnforcerOffWarning::agentEntryName()
{
    // Any backend other than Systemd is named by its autostart entry.
    return ServiceManagement::backend() == ServiceManagement::Backend::Systemd
        ? QStringLiteral("the systemd user unit %1").arg(QLatin1String(ServiceManagement::kAgentUnitName))
        : QStringLiteral("the autostart entry %1").arg(QLatin1String(ServiceManagement::kAgentAutostartName));
}

QString EnforcerOffWarning::requiresApprovalText()
{
    // The button's label is spelled out here and in turnedOffText(), so a change to
    // turnOnButtonText() must be repeated in both.
    return QStringLiteral("Quorvanel's background blocker (%1) is switched off. If you quit Quorvanel, app blocks "
                          "stop after a restart. Click Turn blocker on to allow it again.")
        .arg(agentEntryName());
}

QString EnforcerOffWarning::turnedOffText()
{
    return QStringLiteral("Quorvanel's background blocker (%1) is not set up to run. If you quit Quorvanel, app "
                          "blocks stop. Click Turn blocker on to start it again.")
        .arg(agentEntryName());
}

QString EnforcerOffWarning::agentFailedText(const QString& cause)
{
    // The template puts a full stop right after the cause, so the cause should not end with one.
    return QStringLiteral("Quorvanel's background blocker cannot start: %1. If you quit Quorvanel, app blocks stop. "
                          "It tries again by itself once the cause is gone.")
        .arg(cause);
}

QString EnforcerOffWarning::eyebrowText() { return QStringLiteral("BACKGROUND BLOCKER IS OFF"); }

QString EnforcerOffWarning::titleText() { return QStringLiteral("Blocking stops when you quit"); }

std::optional<QString> EnforcerOffWarning::turnBlockerOn() { return ServiceManagement::allowAgentAgain(); }

QString EnforcerOffWarning::turnOnButtonText() { return QStringLiteral("Turn blocker on"); }

QString EnforcerOffWarning::closeButtonText() { return QStringLiteral("Close"); }

} // namespace enforcement
