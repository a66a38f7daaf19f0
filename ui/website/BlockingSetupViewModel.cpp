/*
 * Drives the screen that gets the website filter turned on. Its texts and buttons are worked out
 * from the filter manager's current state, and the manager's signals are forwarded as stateChanged
 * so the view reads them again. appear() may start the turn-on by itself and starts the poll;
 * allowWebsiteBlocking() starts it on request. Success arrives through the manager's signal or the
 * poll, whichever is first, and advance() then shows the done state and asks to continue after a
 * short delay.
 */
#include "BlockingSetupViewModel.h"

#include "account/MacPostHog.h"
#include "platform/UserDefaults.h"
#include "webblock/MacContentFilterManager.h"

#include <QCoroTask>
#include <QTimer>

namespace {
webblock::MacContentFilterManager& filter() { return webblock::MacContentFilterManager::shared(); }
} // namespace

BlockingSetupViewModel::BlockingSetupViewModel(QObject* parent)
    : QObject(parent)
{
    auto& f = filter();
    // One loop can connect all of these because the signals have the same type.
    for (auto signal : { &webblock::MacContentFilterManager::isFilterActiveChanged,
             &webblock::MacContentFilterManager::isWorkingChanged,
             &webblock::MacContentFilterManager::lastErrorDetailChanged,
             &webblock::MacContentFilterManager::healthChanged,
             &webblock::MacContentFilterManager::hasResolvedStateChanged })
        connect(&f, signal, this, &BlockingSetupViewModel::stateChanged);
    connect(&f, &webblock::MacContentFilterManager::isFilterActiveChanged, this, [this] {
        // The signal also comes when the filter goes off, and can come while the screen is hidden;
        // neither may advance the setup.
        if (m_shown && filter().isFilterActive())
            advance();
    });
    // The second way to notice success. Both can report the same turn-on, which is why advance()
    // acts once.
    connect(&m_poll, &FilterPoll::filterActive, this, &BlockingSetupViewModel::advance);
}

namespace {
// Until the first look the filter is taken to need its service turned on,
// the usual case on a first start.
webblock::MacContentFilterManager::Repair repairShown()
{
    auto& f = filter();
    return f.hasResolvedState() ? f.repair() : webblock::MacContentFilterManager::Repair::installService;
}
} // namespace

QString BlockingSetupViewModel::explanation()
{
    // Only this repair goes without a password, so each other one, and a state not yet resolved,
    // gets the text about the prompt.
    if (repairShown() == webblock::MacContentFilterManager::Repair::turnOn)
        return QStringLiteral("Quorvanel's website filter service is running but switched off, so turning it on needs "
                              "no password. This screen checks every couple of seconds and continues on its own.");
    return QStringLiteral("Your system asks for an administrator password before a program may filter the network. "
                          "That password prompt is the one that turns website blocking on. This screen checks every "
                          "couple of seconds and continues on its own.");
}

QStringList BlockingSetupViewModel::steps()
{
    using Repair = webblock::MacContentFilterManager::Repair;
    // The default covers the plain install, and with it the time before the filter's state is
    // known, as repairShown() then answers installService.
    switch (repairShown()) {
    case Repair::turnOn:
        // The filter's service runs already: no prompt comes.
        return { QStringLiteral("Click Allow website blocking"),
            QStringLiteral("Quorvanel switches its running website filter on, without a password") };
    case Repair::startService:
        return { QStringLiteral("Click Allow website blocking"),
            QStringLiteral("Enter an administrator password when the system asks"),
            QStringLiteral("The stopped website filter service starts again") };
    default:
        return { QStringLiteral("Click Allow website blocking"),
            QStringLiteral("Enter an administrator password when the system asks"),
            QStringLiteral("Quorvanel's website filter turns on") };
    }
}

// True for the two repairs that install or start the service. Switching on a service that already
// runs asks for nothing, as its steps say.
bool BlockingSetupViewModel::asksForPassword()
{
    using Repair = webblock::MacContentFilterManager::Repair;
    const Repair repair = repairShown();
    return repair == Repair::installService || repair == Repair::startService;
}

QString BlockingSetupViewModel::promptPurpose()
{
    return repairShown() == webblock::MacContentFilterManager::Repair::startService
        ? QStringLiteral("Quorvanel wants to start its stopped website filter.")
        : QStringLiteral("Quorvanel wants to install and start its website filter.");
}

QString BlockingSetupViewModel::moveTitle()
{
    return webblock::MacContentFilterManager::repairTitle(
        webblock::MacContentFilterManager::Repair::moveToProgramsFolder);
}

QString BlockingSetupViewModel::relaunchTitle()
{
    return webblock::MacContentFilterManager::repairTitle(webblock::MacContentFilterManager::Repair::openInstalledCopy);
}

// Needs both: advance() has put the steps away, and the filter is active right now. If the filter
// goes off afterwards, the done state disappears again.
bool BlockingSetupViewModel::showDone() const { return !m_showSteps && filter().isFilterActive(); }

bool BlockingSetupViewModel::isWorking() const { return filter().isWorking(); }

QString BlockingSetupViewModel::busyText()
{
    // While the prompt is up the step waits on the user, not the system.
    return filter().isInstallRequestLive() ? QString::fromUtf8("Waiting for the administrator password\u2026")
                                           : QString::fromUtf8("Checking with the system\u2026");
}

QString BlockingSetupViewModel::errorText() const
{
    // The cause has its own line; the same sentence twice says nothing more.
    const QString error = filter().lastErrorDetailText();
    return error == causeText() ? QString() : error;
}

QString BlockingSetupViewModel::currentCause()
{
    return webblock::MacContentFilterManager::blockerText(filter().installBlocker());
}

bool BlockingSetupViewModel::offersAllow()
{
    // Where a cause stands, no prompt can come (a missing password agent
    // included: pkexec is not asked again in this run), so nothing promises
    // one.
    return filter().installBlocker() == webblock::MacContentFilterManager::InstallBlocker::none;
}

// A development run is never offered a move, only the installed copy, and that only if one is
// found. Any other run is offered the move while it is outside the programs folder.
bool BlockingSetupViewModel::offersLocation()
{
    if (filter().developmentRun())
        return !webblock::MacContentFilterManager::installedCopy().isEmpty();
    return !filter().inProgramsFolder();
}

// Serves both offers, the move and the opening of the installed copy; no choice between them is
// made here.
void BlockingSetupViewModel::openLocation() { filter().moveToProgramsFolder(); }

bool BlockingSetupViewModel::showContinueWithout() const { return !showDone() && filter().canContinueWithoutFilter(); }

// Tests in the same order as offersLocation() and currentLocationButtonTitle(). The three have to
// agree, or the note would describe something other than what the button says.
QString BlockingSetupViewModel::locationNote() const
{
    if (filter().developmentRun())
        return offersLocation()
            ? QStringLiteral("Quorvanel is installed on this computer. This quits this copy and opens the installed "
                             "one on this same screen.")
            : QString();
    if (!filter().inProgramsFolder())
        return QStringLiteral("The filter is only installed for a copy of Quorvanel in your programs folder, %1. "
                              "This copies Quorvanel there, quits it and opens it once from there, on this same "
                              "screen.")
            .arg(filter().programsFolderText());
    return QString();
}

// Empty when there is nothing to offer.
QString BlockingSetupViewModel::currentLocationButtonTitle()
{
    if (filter().developmentRun())
        return offersLocation() ? relaunchTitle() : QString();
    if (!filter().inProgramsFolder())
        return moveTitle();
    return QString();
}

// A repeated call while shown does nothing, so the view is reported once for each showing and no
// second turn-on is started from here.
void BlockingSetupViewModel::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    // Taken out as soon as the screen is shown, so the next start does not find it unless it has
    // been set again.
    platform::UserDefaults::standard().removeObject(kResumeKey);
    MacPostHog::capture(QStringLiteral("mac_filter_setup_viewed"));
    MacPostHog::screen(QStringLiteral("Mac Filter Setup"));
    auto& f = filter();
    // Starts without a click only where the turn-on can go ahead: nothing blocks the install, this
    // is an installed copy, and the filter is not on yet. The result is ignored here because
    // success is noticed through the manager's signal or the poll.
    if (f.installBlocker() == webblock::MacContentFilterManager::InstallBlocker::none && f.inProgramsFolder()
        && !f.developmentRun() && !f.isFilterActive())
        QCoro::connect(f.turnFilterOn(), this, [](bool) {});
    // Started in every case, also when nothing was requested above, so a filter turned on by other
    // means is noticed too.
    m_poll.start();
}

// Clearing the flag keeps a later filter signal from advancing a hidden screen, and lets appear()
// run in full next time.
void BlockingSetupViewModel::disappear()
{
    m_shown = false;
    m_poll.stop();
}

void BlockingSetupViewModel::allowWebsiteBlocking() { startRepair(); }

void BlockingSetupViewModel::startRepair()
{
    // Outlives the screen: an install that started finishes either way.
    // Outside an installed copy the install is refused with its reason.
    auto& f = filter();
    if (f.inProgramsFolder() && !f.developmentRun())
        QCoro::connect(f.turnFilterOn(), &f, [](bool) {});
    else
        QCoro::connect(f.requestInstall(false), &f, [](bool) {});
}

void BlockingSetupViewModel::moveToApplications() { openLocation(); }

void BlockingSetupViewModel::continueWithoutFilter()
{
    // Asked again at the press, since the answer may have changed after the button was drawn.
    if (!filter().canContinueWithoutFilter())
        return;
    filter().continueWithoutFilter();
    // This way out sends no completed event; that one is sent by advance() alone.
    m_poll.stop();
    Q_EMIT continueRequested();
}

void BlockingSetupViewModel::continueNow() { Q_EMIT continueRequested(); }

// Runs its body once. The flag is set before anything else, so a second report of the same
// turn-on, even one that arrives during the signals below, returns at once.
void BlockingSetupViewModel::advance()
{
    if (m_didAdvance)
        return;
    m_didAdvance = true;
    m_poll.stop();
    MacPostHog::capture(
        QStringLiteral("mac_filter_setup_completed"), {}, { { QStringLiteral("mac_filter_active"), true } });
    // Cleared before the signals, so a view that reads showDone() in answer already finds the
    // steps put away.
    m_showSteps = false;
    Q_EMIT showStepsChanged();
    Q_EMIT stateChanged();
    // The delay leaves the done state on screen for a moment. The timer is bound to this object,
    // so nothing is emitted if the model is destroyed first.
    QTimer::singleShot(kContinueDelayMs, this, [this] { Q_EMIT continueRequested(); });
}
