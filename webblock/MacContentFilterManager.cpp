/*
 * Keeps the website filter's daemon in step with the app: it works out whether sites are being
 * blocked, tells the user why not, and installs, starts or switches on what is lacking. State
 * flows in through refreshOnce, which reads the daemon's status and configuration, lets decide
 * turn them into a health and a gate, and publishes both through setters that signal changes;
 * repair and the health texts are derived from that stored state. The blocklist flows out:
 * domainList merges the sources, writeDomainFile stores them, and applyFilterConfiguration saves
 * them to the daemon together with the current hold. The long steps are coroutines, so flags such
 * as m_isWorking, m_installRequestLive and m_isRefreshingState keep overlapping calls apart and
 * have to be set before the first wait. A stopped service has to be started before a save can
 * succeed, and a refresh has to settle before its answer is used.
 */
#include "MacContentFilterManager.h"

#include "AdultSiteDomains.h"

#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/InstallLocation.h"
#include "platform/NextEmission.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"
#include "platform/ProgramRunner.h"
#include "platform/SystemExtensionManager.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFilterMgr, "com.quorvanel.ContentFilterMgr")

namespace webblock {

namespace {

    using Kind = MacFilterHealth::Kind;

    void logMessage(const QString& text) { qCCritical(lcFilterMgr).noquote() << text; }

    void logError(const QString& context, const ContentFilterError& error) { logMessage(error.logLine(context)); }

    QString notRunningReason() { return QStringLiteral("The website filter isn't running right now."); }
    QString listNotLoadedReason()
    {
        return QStringLiteral("The website filter hasn't loaded the adult-site list yet.");
    }

    QString rulesMissingReason(const QString& problem)
    {
        // The word "not-filtering" is put in by refreshOnce when the daemon is on but decides no
        // flows; other words come from the daemon's status. A word not known here ends in the
        // general sentence at the bottom.
        if (problem == QLatin1String("not-filtering"))
            return QStringLiteral("The website filter is switched on but isn't checking connections.");
        if (problem == QLatin1String("tools-missing"))
            return QStringLiteral("The website filter can't install its firewall rules because iptables isn't "
                                  "installed.");
        return QStringLiteral("The website filter couldn't install its firewall rules. It keeps trying.");
    }

    // Enabling only talks to the running daemon; no password is asked for,
    // so none is mentioned.
    QString enableFailedText(const ContentFilterError& error)
    {
        // The description goes into brackets in the middle of a sentence, so its own closing full
        // stops are cut: "No answer.." is shown as "(No answer)".
        QString why = error.description.trimmed();
        while (why.endsWith(u'.'))
            why.chop(1);
        return QStringLiteral("The website filter didn't turn on (%1). Try again.").arg(why);
    }

    // The user's trash as the desktop's file managers keep it. Qt's own move
    // to the trash falls back to the working folder when the trash folder is
    // missing, so it is not used. Empty on success, else why it failed.
    QString moveToTrash(const QString& path)
    {
        const QString trash
            = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
        // The trash keeps two folders side by side, one for the files and one for the records that
        // say where they came from, and a move needs both.
        if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
            return QStringLiteral("The trash folder %1 could not be made.").arg(trash);
        const QString base = QFileInfo(path).fileName();
        // The first round tries the plain name, later ones add a number, so "app" is followed by
        // "app.1" up to "app.999". A name counts as taken when either its record or its file is
        // there, because the two have to match.
        for (int n = 0; n < 1000; ++n) {
            const QString name = n == 0 ? base : QStringLiteral("%1.%2").arg(base).arg(n);
            QFile info(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
            if (info.exists() || QFileInfo::exists(trash + QStringLiteral("/files/") + name))
                continue;
            // NewOnly makes creating the record the claim on the name: if another program took it
            // after the check above, the open fails and the next number is tried.
            if (!info.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                continue;
            // The path is percent-encoded with its slashes kept, and the local time is cut to the
            // 19 characters of yyyy-MM-ddTHH:mm:ss, so no fraction or zone can follow it.
            info.write("[Trash Info]\nPath=" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/")
                + "\nDeletionDate=" + platform::Clock::now().toLocalTime().toString(Qt::ISODate).left(19).toUtf8()
                + "\n");
            info.close();
            QFile file(path);
            if (file.rename(trash + QStringLiteral("/files/") + name))
                return QString();
            // The record was written before the move, so a failed move has to take it back;
            // otherwise the trash would list an entry with no file behind it.
            info.remove();
            return file.errorString();
        }
        return QStringLiteral("The trash holds too many copies of %1.").arg(base);
    }

    // Dividing by 1000.0 keeps the milliseconds, so 1500 ms becomes 1.5. The holds and the update
    // time in the daemon's configuration are filled with this unit.
    double secondsSince1970(const QDateTime& at) { return double(at.toMSecsSinceEpoch()) / 1000.0; }

    // Empty parts are skipped because domainText ends the list with a line break: "a\nb\n" counts
    // as 2, not 3.
    qsizetype nonEmptyLines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts).size(); }

} // namespace

// ---- free functions ----------------------------------------------------------

bool isDevelopmentRun() { return platform::InstallLocation::isDevelopmentRun(); }

bool isInApplicationsFolder()
{
    return platform::InstallLocation::isInstalled(platform::InstallLocation::ownExecutable());
}

QString installErrorMessage(int code)
{
    // Codes that leave the user with the same next step share a sentence. requestFailed also
    // compares code 3 by number to pick its gate, so the meaning of that code has to stay the same
    // in both places.
    switch (code) {
    case 2:
        return QStringLiteral("This copy of Quorvanel can't install the website filter. Reinstall Quorvanel, then try "
                              "again.");
    case 3:
        return QStringLiteral("The filter is only installed for a copy of Quorvanel in your programs folder.");
    case 4:
    case 5:
        return QStringLiteral(
            "The website filter isn't installed with this copy of Quorvanel. Reinstall Quorvanel, then try again.");
    case 8:
    case 9:
    case 10:
        return QStringLiteral("The system refused to start the website filter. Reinstall Quorvanel, then try again.");
    case 11:
    case 12:
        return QStringLiteral("The password prompt was closed. Try again and enter an administrator password.");
    case 13:
        return QStringLiteral(
            "The website filter needs an administrator's approval. Try again and enter an administrator password "
            "when the system asks.");
    default:
        return QStringLiteral("The system couldn't install the website filter. Try again, and enter an administrator "
                              "password when the system asks.");
    }
}

// ---- what this computer allows ---------------------------------------------------

MacContentFilterManager::InstallBlocker MacContentFilterManager::installBlocker() const
{
    using Problem = platform::SystemExtensionManager::HostProblem;
    // What the computer lacks is looked at before where this copy was started from. So buildFolder
    // comes back only when the host has no problem, and callers that test for "neither none nor
    // buildFolder" are asking exactly whether the host stands in the way.
    switch (platform::SystemExtensionManager::shared().hostProblem()) {
    case Problem::NoServiceManager:
        return InstallBlocker::noServiceManager;
    case Problem::NoAuthority:
        return InstallBlocker::noAuthority;
    case Problem::NoFirewallTools:
        return InstallBlocker::noFirewallTools;
    case Problem::None:
        break;
    }
    return developmentRun() ? InstallBlocker::buildFolder : InstallBlocker::none;
}

QString MacContentFilterManager::blockerText(InstallBlocker blocker)
{
    switch (blocker) {
    case InstallBlocker::none:
        break;
    case InstallBlocker::noServiceManager:
        return QStringLiteral("Website blocking can't be installed because systemd isn't running on this computer (as "
                              "in containers and some WSL setups); it works on a computer started with systemd.");
    case InstallBlocker::noAuthority:
        return QStringLiteral("Website blocking can't be installed because nothing on this computer can ask for an "
                              "administrator password (no polkit service or agent); install and start polkit and your "
                              "desktop's password agent, or open Quorvanel as root.");
    case InstallBlocker::noFirewallTools:
        return QStringLiteral("Website blocking can't be installed because iptables isn't installed on this computer; "
                              "install the iptables package, then open Quorvanel again.");
    case InstallBlocker::buildFolder:
        return QStringLiteral("This copy was started from a build folder, which can't install website blocking; "
                              "open the installed Quorvanel instead (scripts/run installs it).");
    }
    return QString();
}

// A build folder counts as a blocker here as well, so a copy started from one may go on without
// the filter too.
bool MacContentFilterManager::canContinueWithoutFilter() const { return installBlocker() != InstallBlocker::none; }

void MacContentFilterManager::continueWithoutFilter()
{
    const InstallBlocker blocker = installBlocker();
    if (blocker == InstallBlocker::none)
        return;
    const char* name = QMetaEnum::fromType<InstallBlocker>().valueToKey(int(blocker));
    // The blocker is stored by its enumerator's name, so moving enumerators about does not change
    // what a stored choice means. Renaming one does: isSetupDeferred would no longer recognise it
    // and would offer the setup again.
    platform::UserDefaults::standard().setString(kSetupDeferredKey, QString::fromLatin1(name));
    qCInfo(lcFilterMgr) << "Continuing without website blocking:" << name;
    // The warning's way on has been taken: it no longer offers it.
    Q_EMIT healthTextsChanged();
}

bool MacContentFilterManager::hasContinuedWithoutFilter() const
{
    // This asks only whether a choice is stored, not whether its cause still holds; that
    // comparison, and the removal of an outdated choice, belong to isSetupDeferred.
    return !platform::UserDefaults::standard().stringForKey(kSetupDeferredKey).isEmpty();
}

// Asking can change the settings. With "noFirewallTools" stored and the same blocker found now,
// the answer is true; once the blocker is none or another one, the stored choice is removed and
// the answer is false.
bool MacContentFilterManager::isSetupDeferred()
{
    auto& defaults = platform::UserDefaults::standard();
    const QString stored = defaults.stringForKey(kSetupDeferredKey);
    if (stored.isEmpty())
        return false;
    const char* now = QMetaEnum::fromType<InstallBlocker>().valueToKey(int(installBlocker()));
    if (stored == QLatin1String(now))
        return true;
    // The cause has gone (or another took its place, which the user has
    // not seen yet): the step is offered again.
    defaults.removeObject(kSetupDeferredKey);
    return false;
}

QString MacContentFilterManager::installedCopy()
{
    const QString installed = platform::InstallLocation::prefix() + QStringLiteral("/bin/quorvanel");
    const QFileInfo file(installed);
    // Canonical paths resolve links, so an installed name that is only a link to this very program
    // is not taken for another copy. Callers read the empty result as "nothing else to open".
    if (!file.isFile() || !file.isExecutable()
        || file.canonicalFilePath() == QFileInfo(platform::InstallLocation::ownExecutable()).canonicalFilePath())
        return QString();
    return file.canonicalFilePath();
}

// ---- construction -------------------------------------------------------------

// The one installation waiting for the activation request's outcome.
struct MacContentFilterManager::ActivationWaiter {
    QString label;
    // Carries an InstallOutcome as an int. requestInstall waits on its future, so whoever drops
    // the waiter has to finish the promise first, as resumeActivation and restoreAsAtStart do.
    QPromise<int> promise;
};

MacContentFilterManager& MacContentFilterManager::shared()
{
    // The instance is never deleted, so no destructor runs during the program's teardown. Its
    // constructor calls start(), so the first use sets the work going; nothing that runs before
    // the constructor returns may call shared() again, because re-entering a static's
    // initialisation is undefined.
    static MacContentFilterManager* instance = new MacContentFilterManager;
    return *instance;
}

MacContentFilterManager::MacContentFilterManager()
{
    m_activationTimeout.setSingleShot(true);
    QObject::connect(&m_activationTimeout, &QTimer::timeout, this, [this] {
        // The time limit answers only the waiting caller; the request itself goes on, and
        // requestFinishedCompleted handles a late success. The gate is set here because
        // requestInstall leaves it alone for this outcome.
        if (m_pendingActivation) {
            setGate(MacFilterGate::needsApproval);
            resumeActivation(InstallOutcome::needsApproval);
        }
    });
    m_healthMonitor.setInterval(kHealthMonitorIntervalMs);
    QObject::connect(&m_healthMonitor, &QTimer::timeout, this, [this] { healthMonitorPass(); });
    m_holdRefresh.setSingleShot(true);
    // A coarse timer may fire early by a twentieth of its wait, and then find
    // nothing to hand over yet.
    m_holdRefresh.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_holdRefresh, &QTimer::timeout, this, [this] { handOverDomainList(false); });
    start();
}

QCoro::Task<bool> MacContentFilterManager::handOverDomainList(bool force)
{
    // The result tells only whether the file could be written. A push that is skipped or fails
    // afterwards is not reported through it; pushDomainList logs its own errors.
    auto result = writeDomainFile();
    const auto* text = std::get_if<QString>(&result);
    if (!text)
        co_return false;
    co_await pushDomainList(*text, force);
    co_return true;
}

void MacContentFilterManager::start()
{
    // The agent neither watches notifications nor polls the daemon: its part ends with the one
    // synchronisation below.
    if (!platform::ProcessInfo::isEnforcerAgent()) {
        startObservers();
        m_healthMonitor.start();
    }
    // Every process hands over the list it knows at start, the agent too.
    initialSync();
}

void MacContentFilterManager::startObservers()
{
    m_configObserver = QObject::connect(&platform::DistributedNotificationCenter::shared(),
        &platform::DistributedNotificationCenter::posted, this, [this](const QString& name, const QString&) {
            // Another process may have changed the configuration, so the state is read afresh
            // instead of trusting what this process last saved.
            if (name == QLatin1String(platform::FilterManager::kConfigurationChangedNotification))
                refreshState();
        });
    // Only a GUI application becomes active; a plain core application (tests,
    // the agent) has no such signal.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)") >= 0) {
        // The signal is found by name at run time, so the code gets by without the GUI
        // application's type. The receiving method has to stay a slot with exactly this signature,
        // or the connection fails only when the program runs.
        m_activeObserver = QObject::connect(app, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
            SLOT(onApplicationStateChanged(Qt::ApplicationState)));
    }
}

// restoreAsAtStart calls this before start(), which connects again; with the old connections left
// in place, one notification would be handled twice.
void MacContentFilterManager::stopObservers()
{
    QObject::disconnect(m_configObserver);
    QObject::disconnect(m_activeObserver);
    m_configObserver = {};
    m_activeObserver = {};
}

void MacContentFilterManager::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        refreshState();
}

QCoro::Task<> MacContentFilterManager::healthMonitorPass()
{
    // An active filter without adult-site protection costs nothing to watch.
    if (MacContentProtectionManager::shared().isEnabled() || !m_isFilterActive)
        co_await refreshStateAndSettle();
}

void MacContentFilterManager::restoreAsAtStart()
{
    stopObservers();
    m_healthMonitor.stop();
    m_activationTimeout.stop();
    // A coroutine in requestInstall may be waiting on this promise. It is answered as failed
    // before the waiter is dropped, so the coroutine can end and clear its working flag.
    if (m_pendingActivation) {
        m_pendingActivation->promise.addResult(int(InstallOutcome::failed));
        m_pendingActivation->promise.finish();
        m_pendingActivation.reset();
    }
    setHealth(MacFilterHealth::of(Kind::filterTurnedOff));
    setFileProblem(QString());
    setFilterActive(false);
    setGate(MacFilterGate::off);
    setLastErrorDetail(std::nullopt);
    setWorking(false);
    setShowPermissionSheet(false);
    if (m_hasResolvedState) {
        m_hasResolvedState = false;
        Q_EMIT hasResolvedStateChanged();
        Q_EMIT healthTextsChanged();
    }
    m_isEnablingFilter = false;
    m_holdRefresh.stop();
    m_isRefreshingState = false;
    setInstallRequestLive(false);
    m_serviceStopped = false;
    setRepairing(false);
    setRepairMessage(QString());
    m_lastPushedDomains.reset();
    // This comes last because start() begins a refresh at once; resets made after it could wipe
    // out what that refresh has just found.
    start();
}

QCoro::Task<> MacContentFilterManager::initialSync()
{
    m_initialSyncRunning = true;
    // The state is read on both sides of the push because the push can change it. With adult-site
    // protection on, an enabled filter with an empty list first reads as not running, and as
    // working once the daemon has the list. If the file can't be written the push is left out, but
    // the second refresh and the closing signal still follow.
    co_await refreshStateAndSettle();
    auto written = writeDomainFile();
    if (const auto* text = std::get_if<QString>(&written))
        co_await pushDomainList(*text, false);
    co_await refreshStateAndSettle();
    m_initialSyncRunning = false;
    Q_EMIT initialSyncFinished();
}

bool MacContentFilterManager::developmentRun() const
{
    // An override replaces the answer about the build folder and the one about the programs folder
    // together. Code in this class has to ask these two methods rather than the free functions, or
    // it would miss the override.
    return m_locationOverride ? m_locationOverride->developmentRun : isDevelopmentRun();
}

bool MacContentFilterManager::inProgramsFolder() const
{
    return m_locationOverride ? m_locationOverride->inProgramsFolder : isInApplicationsFolder();
}

// ---- setters --------------------------------------------------------------------

void MacContentFilterManager::setFilterActive(bool active)
{
    // The setters in this group store first and signal second, and stay silent when the value is
    // the same. A listener that reads back therefore sees the new value, and the repeated health
    // checks cause no stream of signals.
    if (m_isFilterActive == active)
        return;
    m_isFilterActive = active;
    Q_EMIT isFilterActiveChanged();
    // healthTitle has nothing to say while the filter is active, so the texts change together with
    // this flag even if the health itself does not.
    Q_EMIT healthTextsChanged();
}

void MacContentFilterManager::setHasResolvedState(bool resolved)
{
    if (m_hasResolvedState == resolved)
        return;
    m_hasResolvedState = resolved;
    Q_EMIT hasResolvedStateChanged();
    // Until the first refresh has finished healthTitle gives no text, so resolving the state can
    // make a warning appear.
    Q_EMIT healthTextsChanged();
}

void MacContentFilterManager::setGate(MacFilterGate gate)
{
    if (m_gate == gate)
        return;
    m_gate = gate;
    Q_EMIT gateChanged();
}

void MacContentFilterManager::setHealth(const MacFilterHealth& health)
{
    if (m_health == health)
        return;
    m_health = health;
    Q_EMIT healthChanged();
    Q_EMIT healthTextsChanged();
}

void MacContentFilterManager::setFileProblem(const QString& problem)
{
    if (m_fileProblem == problem)
        return;
    m_fileProblem = problem;
    Q_EMIT healthTextsChanged();
}

void MacContentFilterManager::setLastErrorDetail(std::optional<QString> detail)
{
    if (m_lastErrorDetail == detail)
        return;
    m_lastErrorDetail = std::move(detail);
    Q_EMIT lastErrorDetailChanged();
}

void MacContentFilterManager::setWorking(bool working)
{
    if (m_isWorking == working)
        return;
    m_isWorking = working;
    Q_EMIT isWorkingChanged();
}

void MacContentFilterManager::setInstallRequestLive(bool live)
{
    if (m_installRequestLive == live)
        return;
    m_installRequestLive = live;
    // This flag shares its signal with setWorking and setRepairing, so a listener has to read the
    // value again rather than assume which of the flags moved.
    Q_EMIT isWorkingChanged();
}

void MacContentFilterManager::setShowPermissionSheet(bool show)
{
    if (m_showPermissionSheet == show)
        return;
    m_showPermissionSheet = show;
    Q_EMIT showPermissionSheetChanged();
}

// ---- state --------------------------------------------------------------------------

MacContentFilterManager::Decision MacContentFilterManager::decide(const SystemExtensionProbe& probe,
    const std::optional<platform::FilterConfiguration>& configuration, bool adultProtectionOn,
    bool configurationUnreadable, const RulesState& rules)
{
    // The checks run from the service towards the list and the first one that applies decides, so
    // the user hears of the cause and not of its effects. A service that is not enabled is
    // reported as such even when the saved configuration also says off. The method works from its
    // arguments alone, so the same answers give the same verdict.
    if (!probe.activatedEnabled) {
        return { MacFilterHealth::of(probe.waitingForApproval ? Kind::needsExtensionApproval : Kind::extensionDisabled),
            false, MacFilterGate::needsApproval };
    }
    // The configuration lives in the daemon, so a stopped daemon cannot say
    // whether the filter is on. The service is enabled, which is the user's
    // choice to filter: the filter is not running, not turned off.
    if (configurationUnreadable && !probe.processRunning)
        return { MacFilterHealth::notRunning(notRunningReason()), false, MacFilterGate::failed };
    if (!configuration || !configuration->enabled)
        return { MacFilterHealth::of(Kind::filterTurnedOff), false, MacFilterGate::off };
    // From here on the configuration has been read and says on, so what is left are reasons why an
    // enabled filter still blocks nothing.
    if (!probe.processRunning)
        return { MacFilterHealth::notRunning(notRunningReason()), false, MacFilterGate::failed };
    // "external": a daemon started without rules of its own, whose rules
    // someone else keeps.
    if (rules.known && !rules.installed && rules.problem != QLatin1String("external"))
        return { MacFilterHealth::notRunning(rulesMissingReason(rules.problem)), false, MacFilterGate::failed };
    // A list of only spaces or line breaks counts as empty. It is a problem only while adult-site
    // protection is on, since otherwise there may be nothing to block.
    if (adultProtectionOn && configuration->domains.trimmed().isEmpty())
        return { MacFilterHealth::notRunning(listNotLoadedReason()), false, MacFilterGate::failed };
    return { MacFilterHealth::of(Kind::working), true, MacFilterGate::active };
}

QCoro::Task<MacContentFilterManager::SystemExtensionProbe> MacContentFilterManager::probeSystemExtension(
    const QString& identifier)
{
    Q_UNUSED(identifier); // the service's name stands for the extension's identifier
    const platform::SystemExtensionManager::State state = co_await platform::SystemExtensionManager::shared().probe();
    co_return SystemExtensionProbe { state.activated, state.waitingForUser, state.processRunning };
}

QCoro::Task<> MacContentFilterManager::refreshState()
{
    if (m_isRefreshingState) {
        // The running refresh may have read the configuration before the
        // change that prompted this call: it goes round once more.
        m_refreshAgain = true;
        co_return;
    }
    m_isRefreshingState = true;
    // Calls that arrive during a round only set m_refreshAgain, so however many there are, they
    // cost one further round. The mark is cleared before the reading starts; clearing it
    // afterwards would lose a call made in between.
    do {
        m_refreshAgain = false;
        co_await refreshOnce();
    } while (m_refreshAgain && m_isRefreshingState);
    setHasResolvedState(true);
    // This is cleared before the signal because refreshStateAndSettle tests it when the signal
    // wakes it. The other way round it would find the flag still set and wait for another signal.
    m_isRefreshingState = false;
    Q_EMIT stateRefreshed();
}

QCoro::Task<> MacContentFilterManager::refreshStateAndSettle()
{
    // What this manager does next depends on the state, so it waits for a
    // refresh that is already running instead of reading a stale answer.
    co_await refreshState();
    // refreshState returns at once when another call is already refreshing, so the waiting is done
    // here. The flag is tested again after each signal, because a new refresh may have begun
    // before this coroutine went on.
    while (m_isRefreshingState)
        co_await platform::nextEmission(this, &MacContentFilterManager::stateRefreshed);
}

MacContentFilterManager::DaemonStatus MacContentFilterManager::parseDaemonStatus(const QHash<QString, QString>& values)
{
    DaemonStatus daemon;
    daemon.answered = true;
    daemon.enabled = values.value(QStringLiteral("enabled")) == QLatin1String("1");
    // A daemon too old to say whether it filters does whenever it is on.
    daemon.filtering
        = values.value(QStringLiteral("filtering"), values.value(QStringLiteral("enabled"))) == QLatin1String("1");
    // Without this word rules.known is not set, and decide then passes over the rules instead of
    // calling them missing.
    if (values.contains(QStringLiteral("rules"))) {
        daemon.rules.known = true;
        daemon.rules.installed = values.value(QStringLiteral("rules")) == QLatin1String("1");
        daemon.rules.problem = values.value(QStringLiteral("rulesProblem"));
    }
    bool ok = false;
    const qint64 generation = values.value(QStringLiteral("listGeneration")).toLongLong(&ok);
    // A missing or unreadable number becomes -1, so it can't be mistaken for a generation the
    // daemon really reported.
    daemon.listGeneration = ok ? generation : -1;
    // A missing file is no refusal: the list handed over with the
    // configuration is all there is until the app writes the file.
    const QString fileProblem = values.value(QStringLiteral("fileProblem"));
    if (fileProblem != QLatin1String("none") && fileProblem != QLatin1String("missing"))
        daemon.fileProblem = fileProblem;
    return daemon;
}

QCoro::Task<MacContentFilterManager::DaemonStatus> MacContentFilterManager::readDaemonStatus() const
{
    const auto status = co_await m_filterManager.status();
    if (const auto* values = std::get_if<QHash<QString, QString>>(&status))
        co_return parseDaemonStatus(*values);
    // An error leaves answered unset, since only parseDaemonStatus sets it. Callers have to look
    // at it before they read the other fields.
    co_return DaemonStatus {};
}

QCoro::Task<> MacContentFilterManager::refreshOnce()
{
    const InstallBlocker blocker = installBlocker();
    // The build folder is left out here because it has a health kind of its own, while a host
    // problem is reported as unavailable with the reason in words.
    const bool hostBlocks = blocker != InstallBlocker::none && blocker != InstallBlocker::buildFolder;
    // A copy in the wrong place does not ask the daemon at all: its verdict is fixed by its
    // location. A host problem is named first, as moving the program would not cure it.
    if (developmentRun() || !inProgramsFolder()) {
        if (hostBlocks)
            setHealth(MacFilterHealth::unavailable(blockerText(blocker)));
        else if (developmentRun())
            setHealth(MacFilterHealth::of(Kind::developmentRun));
        else
            setHealth(MacFilterHealth::of(Kind::needsProgramsFolder));
        m_serviceStopped = false;
        setFilterActive(false);
        setGate(developmentRun() ? MacFilterGate::off : MacFilterGate::needsProgramsFolder);
        co_return;
    }
    // The daemon says whether it filters; the service manager is asked only
    // to explain why a daemon that should answer does not.
    const DaemonStatus daemon = co_await readDaemonStatus();
    setFileProblem(daemon.fileProblem);
    std::optional<platform::FilterConfiguration> configuration;
    const auto loaded = co_await m_filterManager.load();
    const auto* loadError = std::get_if<platform::FilterManager::Error>(&loaded);
    if (loadError)
        logError(QStringLiteral("NEFilterManager load"), ContentFilterError::fromDaemon(loadError->message));
    else
        configuration = std::get<std::optional<platform::FilterConfiguration>>(loaded);
    // The host's problem counts only when the daemon is silent. A daemon that answers is judged by
    // its answers, even if, say, nothing on the computer could ask for a password just now.
    if (!daemon.answered && hostBlocks) {
        m_serviceStopped = false;
        setHealth(MacFilterHealth::unavailable(blockerText(blocker)));
        setFilterActive(false);
        setGate(MacFilterGate::failed);
        co_return;
    }
    // These values stand for enabled, not waiting for approval, and running: an answering daemon
    // proves that it runs, so the slower question to the service manager is put only when there
    // was no answer.
    SystemExtensionProbe probe { true, false, true };
    if (!daemon.answered)
        probe = co_await probeSystemExtension(kExtensionBundleID);
    RulesState rules = daemon.rules;
    if (daemon.answered && daemon.enabled && !daemon.filtering) {
        // On, yet deciding no flows: as good as rules that are missing.
        rules.known = true;
        rules.installed = false;
        rules.problem = QStringLiteral("not-filtering");
    }
    const Decision d
        = decide(probe, configuration, MacContentProtectionManager::shared().isEnabled(), loadError != nullptr, rules);
    // Set before the health, whose observers ask for the repair.
    m_serviceStopped = !daemon.answered && probe.activatedEnabled && !probe.processRunning;
    setHealth(d.health);
    setFilterActive(d.isFilterActive);
    setGate(d.gate);
    // Once the filter works, an earlier failure no longer describes anything. In the other states
    // the detail stays, so the user can still read why the last attempt failed.
    if (d.health.kind() == Kind::working)
        setLastErrorDetail(std::nullopt);
}

std::optional<QString> MacContentFilterManager::healthTitle() const
{
    // Before the first refresh the stored health is only a starting value, and showing it would
    // warn of a fault nobody has looked for yet.
    if (m_isFilterActive || !m_hasResolvedState)
        return std::nullopt;
    switch (m_health.kind()) {
    case Kind::working:
        return std::nullopt;
    case Kind::developmentRun:
        return QStringLiteral("Not blocked. This copy was started from a build folder, so the system will not install "
                              "the website filter. Open the installed Quorvanel.");
    case Kind::needsProgramsFolder:
        return QStringLiteral(
            "Not blocked. The website filter only runs for a copy of Quorvanel in your programs folder.");
    case Kind::needsExtensionApproval:
        return QStringLiteral("Adult sites aren't being blocked right now because Quorvanel's website filter needs an "
                              "administrator's approval (this can also happen after an update).");
    case Kind::extensionDisabled:
        return QStringLiteral("Adult sites aren't being blocked right now because Quorvanel's website filter service "
                              "is turned off.");
    case Kind::filterTurnedOff:
        return QStringLiteral(
            "Adult sites aren't being blocked right now because the Quorvanel website filter was turned off.");
    case Kind::notRunning:
        // The reason is added as a sentence of its own, so reasons passed to notRunning have to be
        // complete sentences with a capital and a full stop.
        return QStringLiteral("Adult sites aren't being blocked right now. ") + m_health.reason();
    case Kind::unavailable:
        return m_health.reason();
    }
    return std::nullopt;
}

QString MacContentFilterManager::healthInstruction() const
{
    // Each sentence says what the button beside it does, and nothing else
    // is offered.
    switch (repair()) {
    case Repair::turnOn:
        // Repair::turnOn covers two cases: a filter that was switched off, and one that is on but
        // does not do its work although its service runs. The second also needs its list handed
        // over again, which the longer text says.
        return m_health.kind() == Kind::filterTurnedOff
            ? QStringLiteral("Click Turn filter on below. The filter's service is running, so no password is needed.")
            : QStringLiteral("Click Turn filter on below: Quorvanel hands the filter its list again and switches it "
                             "back on. No password is needed.");
    case Repair::startService:
        return QStringLiteral("Click Start the filter service below and enter an administrator password when the "
                              "system asks: that starts the stopped quorvanel-content-filter service again.");
    case Repair::installService:
        return QStringLiteral("Click Turn on the filter service below and enter an administrator password when the "
                              "system asks: that enables the quorvanel-content-filter service and starts it.");
    case Repair::moveToProgramsFolder:
        return QStringLiteral("Click %1 below: Quorvanel copies itself there and opens from there.")
            .arg(repairTitle(Repair::moveToProgramsFolder));
    case Repair::openInstalledCopy:
        return QStringLiteral("Click Open the installed Quorvanel below: this copy quits and the installed one opens.");
    case Repair::continueWithout:
        return QStringLiteral("Until that is fixed, Quorvanel can go on without website blocking; once it is, "
                              "Quorvanel offers the setup again at its next start.");
    case Repair::none:
        break;
    }
    // Reached only when there is no repair to offer: a build-folder copy with no installed program
    // to open, or a host problem the user has already chosen to live with. A working filter ends
    // up here too and gets an empty text.
    switch (m_health.kind()) {
    case Kind::developmentRun:
        return QStringLiteral("Install Quorvanel (scripts/run installs it), then open the installed copy.");
    case Kind::unavailable:
        return QStringLiteral("Once that is fixed, Quorvanel offers the setup again at its next start.");
    default:
        return QString();
    }
}

std::optional<QString> MacContentFilterManager::domainFileProblem() const
{
    if (m_fileProblem.isEmpty())
        return std::nullopt;
    // This wording stays for problem words that none of the tests below recognises, so a word
    // added to the daemon still gives a readable sentence.
    QString why = QStringLiteral("it couldn't be read");
    if (m_fileProblem == QLatin1String("symlink"))
        why = QStringLiteral("it is a link to another file");
    else if (m_fileProblem == QLatin1String("not-regular"))
        why = QStringLiteral("it isn't an ordinary file");
    else if (m_fileProblem == QLatin1String("wrong-owner"))
        why = QStringLiteral("it belongs to another user");
    else if (m_fileProblem == QLatin1String("too-large"))
        why = QStringLiteral("it is too large");
    else if (m_fileProblem == QLatin1String("not-text"))
        why = QStringLiteral("it isn't text");
    return QStringLiteral("The website filter ignores its blocklist file (%1) because %2. It still blocks the list "
                          "Quorvanel hands it directly. Delete that file and Quorvanel writes a new one when your "
                          "list next changes.")
        .arg(domainFilePath(), why);
}

QString MacContentFilterManager::healthButtonTitle() const { return repairTitle(repair()); }

// Picks the one repair that fits the stored health; the button title, the instruction and
// turnFilterOn all take it from here, so what is offered and what is run agree. Besides the stored
// state it looks up the installed copy and the deferred choice at the time of the call, so the
// answer can change without a change of health.
MacContentFilterManager::Repair MacContentFilterManager::repair() const
{
    switch (m_health.kind()) {
    case Kind::working:
        return Repair::none;
    case Kind::filterTurnedOff:
        return Repair::turnOn;
    case Kind::notRunning:
        // A stopped daemon can't receive a configuration, so switching on has to begin with the
        // service and its password prompt. This relies on refreshOnce setting m_serviceStopped
        // before it publishes the health.
        return m_serviceStopped ? Repair::startService : Repair::turnOn;
    case Kind::needsExtensionApproval:
    case Kind::extensionDisabled:
        return Repair::installService;
    case Kind::needsProgramsFolder:
        return Repair::moveToProgramsFolder;
    case Kind::developmentRun:
        return installedCopy().isEmpty() ? Repair::none : Repair::openInstalledCopy;
    case Kind::unavailable:
        return hasContinuedWithoutFilter() ? Repair::none : Repair::continueWithout;
    }
    return Repair::none;
}

QString MacContentFilterManager::repairTitle(Repair repair)
{
    switch (repair) {
    case Repair::none:
        break;
    case Repair::turnOn:
        return QStringLiteral("Turn filter on");
    case Repair::startService:
        return QStringLiteral("Start the filter service");
    case Repair::installService:
        return QStringLiteral("Turn on the filter service");
    case Repair::moveToProgramsFolder:
        // The method is static, so it goes through the shared instance to learn the folder's name.
        return QStringLiteral("Move to %1").arg(shared().programsFolderText());
    case Repair::openInstalledCopy:
        return QStringLiteral("Open the installed Quorvanel");
    case Repair::continueWithout:
        return QStringLiteral("Continue without website blocking");
    }
    return QString();
}

QString MacContentFilterManager::programsFolderText() const
{
    // Both paths lose any trailing slash first, so they can be compared. "/home/user/.local/bin"
    // becomes "~/.local/bin", while "/home/user2/bin" stays whole because the slash after the home
    // folder is part of the test.
    const QString folder = QDir::cleanPath(programsFolder());
    const QString home = QDir::cleanPath(QDir::homePath());
    if (folder == home)
        return QStringLiteral("~");
    if (folder.startsWith(home + u'/'))
        return u'~' + folder.mid(home.size());
    return folder;
}

void MacContentFilterManager::setRepairMessage(const QString& message)
{
    if (m_repairMessage == message)
        return;
    m_repairMessage = message;
    Q_EMIT repairMessageChanged();
}

void MacContentFilterManager::setRepairing(bool repairing)
{
    if (m_repairing == repairing)
        return;
    m_repairing = repairing;
    Q_EMIT isWorkingChanged();
}

// ---- installation -------------------------------------------------------------------

QCoro::Task<bool> MacContentFilterManager::requestInstall(bool showSheet)
{
    // A live request means the password prompt may still be open, even after the approval wait has
    // answered its first caller. No second prompt is raised; the state is read again, and the gate
    // is put back to needsApproval because the refresh may have replaced it.
    if (m_installRequestLive) {
        co_await refreshStateAndSettle();
        if (!m_isFilterActive)
            setGate(MacFilterGate::needsApproval);
        co_return m_isFilterActive;
    }
    // An installation or an enabling is already under way in this process, so the call reports the
    // present state instead of starting a second one.
    if (m_isWorking || m_pendingActivation)
        co_return m_isFilterActive;
    // From here on the flag has to be cleared on each way out, the early refusals included; if it
    // stayed set, later installs and list pushes would be turned away.
    setWorking(true);
    const QString exe = platform::InstallLocation::ownExecutable();
    // Where the computer itself lacks what the filter needs, no prompt can
    // help: the step says why instead of asking for a password in vain.
    if (const InstallBlocker blocker = installBlocker();
        blocker != InstallBlocker::none && blocker != InstallBlocker::buildFolder) {
        setGate(MacFilterGate::failed);
        setLastErrorDetail(blockerText(blocker));
        logMessage(QStringLiteral("Not installing the filter service: %1")
                       .arg(QLatin1String(QMetaEnum::fromType<InstallBlocker>().valueToKey(int(blocker)))));
        if (showSheet)
            setShowPermissionSheet(true);
        setWorking(false);
        co_return false;
    }
    // This refusal opens no permission sheet even when the caller asked for one, since no
    // permission would help a copy in a build folder.
    if (developmentRun()) {
        setGate(MacFilterGate::failed);
        setLastErrorDetail(
            QStringLiteral("This copy was started from a build folder, so the system will not install the "
                           "filter. Open the installed Quorvanel, then try again."));
        logMessage(QStringLiteral("Refusing filter install from a development build (%1)").arg(exe));
        setWorking(false);
        co_return false;
    }
    if (!inProgramsFolder()) {
        setGate(MacFilterGate::needsProgramsFolder);
        setLastErrorDetail(
            QStringLiteral("The filter is only installed for a copy of Quorvanel in your programs folder."));
        logMessage(QStringLiteral("Refusing filter install; the program is not in an install folder (%1)").arg(exe));
        if (showSheet)
            setShowPermissionSheet(true);
        setWorking(false);
        co_return false;
    }
    // The approval prompt is polkit's own window, shown above everything by
    // its agent, so there is nothing to bring forward here.
    auto waiter = std::make_shared<ActivationWaiter>();
    waiter->label = QStringLiteral("requestInstall()");
    waiter->promise.start();
    // The future is taken before the request starts, so an outcome that arrives during
    // startActivation is still found by the wait below. The waiter is shared, because
    // resumeActivation lets go of its pointer while this coroutine keeps its own.
    QFuture<int> outcomeFuture = waiter->promise.future();
    startActivation(waiter);
    const auto outcome = InstallOutcome(co_await outcomeFuture);
    switch (outcome) {
    case InstallOutcome::installed: {
        // An installed service does not filter by itself: enabling hands over the list and reports
        // whether the filter really became active.
        const bool active = co_await enableFilter();
        setWorking(false);
        co_return active;
    }
    case InstallOutcome::needsApproval:
        setWorking(false);
        co_return false;
    case InstallOutcome::failed:
        // requestFailed has normally picked a more exact gate already, and that one is kept. Only
        // a gate that says off or active, such as the one restoreAsAtStart leaves, is turned into
        // a failure.
        if (m_gate == MacFilterGate::off || m_gate == MacFilterGate::active)
            setGate(MacFilterGate::failed);
        if (showSheet)
            setShowPermissionSheet(true);
        setWorking(false);
        co_return false;
    }
    setWorking(false);
    co_return false;
}

void MacContentFilterManager::startActivation(std::shared_ptr<ActivationWaiter> waiter)
{
    // The waiter, the time limit and the live flag are in place before the request runs, because a
    // coroutine runs inside this call up to its first wait and may already need them.
    m_pendingActivation = std::move(waiter);
    m_activationTimeout.stop();
    m_activationTimeout.start(m_approvalWaitMs);
    setInstallRequestLive(true);
    runActivationRequest();
}

void MacContentFilterManager::resumeActivation(InstallOutcome outcome)
{
    m_activationTimeout.stop();
    if (!m_pendingActivation)
        return;
    // The member is emptied before the promise is finished, so whatever runs on the result finds
    // no activation pending. Of the time limit and the request's end, the first to come gives the
    // answer; the second finds nothing here and returns.
    const auto waiter = std::move(m_pendingActivation);
    m_pendingActivation.reset();
    waiter->promise.addResult(int(outcome));
    waiter->promise.finish();
}

QCoro::Task<> MacContentFilterManager::runActivationRequest()
{
    const auto result = co_await platform::SystemExtensionManager::shared().activate();
    // The prompt is over whatever the outcome, so the flag falls before the result is handled;
    // pushDomainList holds back while it is set.
    setInstallRequestLive(false);
    if (result.outcome == platform::SystemExtensionManager::Outcome::Completed)
        co_await requestFinishedCompleted();
    else
        requestFailed(result.errorCode, result.errorDetail, result.toolMessage);
}

QCoro::Task<> MacContentFilterManager::requestFinishedCompleted()
{
    setLastErrorDetail(std::nullopt);
    if (!m_pendingActivation) {
        // Nobody waits any more (the approval wait answered first): the
        // completion still turns the filter on.
        co_await enableFilter();
        co_return;
    }
    resumeActivation(InstallOutcome::installed);
}

void MacContentFilterManager::requestFailed(int code, const QString& detail, const QString& toolMessage)
{
    logError(QStringLiteral("OSSystemExtensionRequest"),
        ContentFilterError { QStringLiteral("com.quorvanel.SystemExtension"), code, detail + u' ' + toolMessage });
    // pkexec may only now have found that nobody can ask for the password:
    // the cause replaces the request to enter one.
    const InstallBlocker blocker = installBlocker();
    const bool hostBlocks = blocker != InstallBlocker::none && blocker != InstallBlocker::buildFolder;
    // Missing approval leads to the approval gate only if the host could have asked for it. Where
    // nothing can show a prompt, entering a password is no way out, so the gate says failed and
    // the sentence names the cause.
    if (code == platform::SystemExtensionManager::AuthorizationRequired && !hostBlocks)
        setGate(MacFilterGate::needsApproval);
    else if (code == 3)
        setGate(MacFilterGate::needsProgramsFolder);
    else
        setGate(MacFilterGate::failed);
    const QString sentence = hostBlocks ? blockerText(blocker) : installErrorMessage(code);
    // The tool's own message goes on a second line below the sentence, and is left out when there
    // is none.
    setLastErrorDetail(toolMessage.isEmpty() ? sentence : sentence + u'\n' + toolMessage);
    // The health on display may date from before the host problem was found, so it is read again
    // to show the cause.
    if (hostBlocks)
        refreshState();
    // The waiting install is woken last, because it looks at the gate to decide whether to change
    // it.
    resumeActivation(InstallOutcome::failed);
}

QCoro::Task<> MacContentFilterManager::syncOnLaunch()
{
    if (platform::ProcessInfo::isEnforcerAgent() || !inProgramsFolder() || developmentRun())
        co_return;
    // With neither adult-site protection nor an active block there is nothing to filter, and the
    // program start must not raise a password prompt for it. The branches below may do so.
    const bool protectionOn = MacContentProtectionManager::shared().isEnabled();
    const bool engineWantsBlocking = MacProtectionEngine::shared().shouldBeActive();
    if (!protectionOn && !engineWantsBlocking)
        co_return;
    co_await refreshStateAndSettle();
    auto& defaults = platform::UserDefaults::standard();
    const int revision = int(defaults.integerForKey(kSessionBounceRevKey));
    switch (m_health.kind()) {
    case Kind::working: {
        auto written = writeDomainFile();
        // A stored revision below the current one forces the push, so the configuration is saved
        // once more even when the list and the hold are unchanged. Otherwise pushDomainList would
        // find nothing to do.
        if (const auto* text = std::get_if<QString>(&written))
            co_await pushDomainList(*text, revision < currentBounceRev);
        if (revision <= 1)
            defaults.setInteger(kSessionBounceRevKey, currentBounceRev);
        co_await refreshStateAndSettle();
        break;
    }
    case Kind::filterTurnedOff:
    case Kind::notRunning:
        // A stopped service answers no save: it is started first, as any
        // "turn the filter on" does (the prompt, like an install's here).
        if (m_serviceStopped ? co_await turnFilterOn() : co_await enableFilter())
            defaults.setInteger(kSessionBounceRevKey, currentBounceRev);
        co_await refreshStateAndSettle();
        break;
    default:
        // Covers the states in which the service is not enabled, and the unavailable ones; for a
        // host problem requestInstall records the cause and returns without a prompt. No sheet is
        // asked for, since the user did not start this.
        co_await requestInstall(false);
        co_await refreshStateAndSettle();
        break;
    }
}

// ---- moving into the program folder -------------------------------------------------

QString MacContentFilterManager::programsFolder() const
{
    if (!m_programsFolder.isEmpty())
        return m_programsFolder;
    // The one folder besides the install prefix where a copy counts as
    // installed.
    return platform::InstallLocation::userProgramFolder();
}

// Puts the old copy in the trash, copies this program to its place, stores where the setup should
// go on, and opens the new copy. A failure at any step before the relaunch is shown and leaves
// this process running.
void MacContentFilterManager::moveToProgramsFolder()
{
    // A build folder's copy is not copied anywhere (it would not be the
    // installed program there either): the installed program is opened
    // instead, where there is one.
    if (developmentRun()) {
        if (const QString installed = installedCopy(); !installed.isEmpty()) {
            relaunchFromProgramsFolder(installed);
            return;
        }
        setLastErrorDetail(blockerText(InstallBlocker::buildFolder));
        setGate(MacFilterGate::failed);
        return;
    }
    const QString source = platform::InstallLocation::ownExecutable();
    const QString folder = programsFolder();
    const QString destination = folder + u'/' + QFileInfo(source).fileName();
    QString failure;
    if (source.isEmpty()) {
        failure = QStringLiteral("This program's file could not be found.");
    } else if (!QDir().mkpath(folder)) {
        failure = QStringLiteral("The folder %1 could not be made.").arg(folder);
    } else if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) {
        // A link whose target is gone does not count as existing, so it is tested for separately.
        // The old file has to leave first because QFile::copy never overwrites, and the trash
        // keeps it recoverable.
        failure = moveToTrash(destination);
    }
    if (failure.isEmpty()) {
        QFile copy(source);
        if (!copy.copy(destination))
            failure = copy.errorString();
    }
    if (!failure.isEmpty()) {
        logError(QStringLiteral("Copy into the programs folder"), ContentFilterError::fromFile(0, failure));
        setLastErrorDetail(QStringLiteral("Couldn't copy Quorvanel into %1. ").arg(folder) + failure);
        setGate(MacFilterGate::failed);
        return;
    }
    // Nothing marks downloaded programs here, so there is no quarantine to lift.
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(QStringLiteral("mac.intro.completed"), true);
    defaults.setBool(QStringLiteral("mac.resume.blockingSetup"), true);
    // The new process reads these settings when it starts, so they are written out before the
    // relaunch and not left to this process's exit.
    defaults.synchronize();
    relaunchFromProgramsFolder(destination);
}

bool MacContentFilterManager::startRelaunch(const QString& program, qint64 pid)
{
    // Waiting for a process to end and then starting another takes a shell:
    // no one system program does both. The script is fixed; the pid and the
    // path reach it only as its arguments.
    static const QString kWaitThenStart
        = QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.15; done; sleep 0.4; exec \"$2\"");
    const QString shell = platform::ProgramRunner::systemProgram(QStringLiteral("sh"));
    if (shell.isEmpty())
        return false;
    // After -c and the script, the next argument becomes the script's $0, so the shell's name
    // fills that place and the pid and path land in $1 and $2. kill -0 sends no signal and only
    // tests whether the process is there; exec then puts the program in the shell's place.
    return platform::ProgramRunner::startDetached(
        shell, { QStringLiteral("-c"), kWaitThenStart, shell, QString::number(pid), program });
}

void MacContentFilterManager::relaunchFromProgramsFolder(const QString& copy)
{
    // This process ends only once the helper is started, so a failed start leaves the user with a
    // running program and a message. QCoreApplication::exit returns to its caller and ends the
    // event loop later, hence the return below.
    if (startRelaunch(copy, platform::ProcessInfo::pid())) {
        if (m_processExit)
            m_processExit();
        else
            QCoreApplication::exit(0);
        return;
    }
    setLastErrorDetail(QStringLiteral("Couldn't reopen Quorvanel from %1.").arg(QFileInfo(copy).absolutePath()));
    setGate(MacFilterGate::failed);
    logMessage(QStringLiteral("posix_spawn relaunch failed %1").arg(errno));
}

// ---- domain list and configuration ----------------------------------------------------

QStringList MacContentFilterManager::domainList() const
{
    // The engine's answer depends on the time it is given, so the list can differ between two
    // calls with no setting changed.
    QSet<QString> merged = MacProtectionEngine::shared().blockedDomains(platform::Clock::now());
    if (MacContentProtectionManager::shared().isEnabled()) {
        for (const QString& domain : AdultSiteDomains::all())
            merged.insert(domain);
    }
    QStringList list;
    list.reserve(merged.size());
    for (const QString& domain : std::as_const(merged))
        list.append(domain.toLower());
    // A QSet gives its members in no fixed order. Sorting makes the same names yield the same
    // text, and both the file check in writeDomainFile and the comparison in pushDomainList rely
    // on that to recognise an unchanged list.
    std::sort(list.begin(), list.end());
    return list;
}

QString MacContentFilterManager::domainText(const QStringList& domains)
{
    // No domains give an empty text rather than a lone line break; two give "a.com\nb.com\n", with
    // the last line ended like the others.
    if (domains.isEmpty())
        return QString();
    return domains.join(u'\n') + u'\n';
}

QString MacContentFilterManager::domainFilePath() const
{
    return platform::Paths::appGroupContainer() + u'/' + kBlocklistFilename;
}

std::variant<QString, ContentFilterError> MacContentFilterManager::writeDomainFile()
{
    const QString container = platform::Paths::appGroupContainer();
    // Mode 0755 lets other accounts read the folder while only the owner can write to it. The
    // second test catches a path that is there but is no folder.
    if (!platform::Paths::ensureDirectory(container, 0755) || !QFileInfo(container).isDir())
        return ContentFilterError::appGroupUnavailable();
    const QStringList domains = domainList();
    // The comparison below uses what this process last wrote, so a fresh process writes the file
    // once in any case. The size is compared in UTF-8 bytes, as on disk, and reveals a file that
    // something else has shortened or extended.
    const QString text = domainText(domains);
    // Start-up and every change ask for the file; a list that is already
    // there as written is left alone (its readers reload on each change).
    if (const QFileInfo written(domainFilePath());
        m_lastWrittenDomains == text && written.exists() && written.size() == text.toUtf8().size())
        return text;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader sees either
    // the old list or the new one and never half of it. A failure on the way leaves the old file
    // standing.
    QSaveFile file(domainFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return ContentFilterError::fromFile(int(file.error()), file.errorString());
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return ContentFilterError::fromFile(int(file.error()), file.errorString());
    // Remembered only after the commit: set any earlier, a failed write would make the next call
    // believe the list was already there.
    m_lastWrittenDomains = text;
    qCInfo(lcFilterMgr) << "Wrote" << domains.size() << "domains to App Group";
    return text;
}

// Brings an already enabled filter up to date with the given list; errors are logged and not
// returned. The text is taken by value because the coroutine outlives the call that started it,
// and a reference could be gone after the first wait.
QCoro::Task<> MacContentFilterManager::pushDomainList(QString text, bool force)
{
    // Unchanged lists are found by comparing with the configuration the
    // daemon holds, not with this process's last push: the window and the
    // agent both push, so either may have replaced the other's list.
    if (m_isWorking || m_installRequestLive || !inProgramsFolder() || developmentRun())
        co_return;
    const auto loaded = co_await m_filterManager.load();
    if (const auto* error = std::get_if<platform::FilterManager::Error>(&loaded)) {
        logError(QStringLiteral("Push domain list"), ContentFilterError::fromDaemon(error->message));
        co_return;
    }
    const auto& configuration = std::get<std::optional<platform::FilterConfiguration>>(loaded);
    // A push never turns the filter on; that is enableFilter's job.
    if (!configuration || !configuration->enabled)
        co_return;
    // The save is skipped only when it is not forced, the text is the same and the daemon's hold
    // still fits. A list that carries names kept for a hold differs from the text, so it goes
    // through applyFilterConfiguration again, which is how those names are dropped once the hold
    // has ended.
    if (const platform::FilterHold wanted = currentHold();
        !force && configuration->domains == text && holdIsCurrent(configuration->hold, wanted)) {
        // Whoever saved it last, a hold that moves on with the clock is
        // handed over again in time.
        scheduleHoldRefresh(
            configuration->hold.listUntil, wanted.listRollingSeconds, 0, secondsSince1970(platform::Clock::now()));
        m_lastPushedDomains = text;
        co_return;
    }
    // The configuration just read is passed along, which spares the daemon a second load.
    if (const auto error = co_await applyFilterConfiguration(text, loaded))
        logError(QStringLiteral("Push domain list"), *error);
}

platform::FilterHold MacContentFilterManager::currentHold()
{
    platform::FilterHold hold;
    const auto& engine = MacProtectionEngine::shared();
    const QDateTime now = platform::Clock::now();
    // The end date is read without a check of its own, because an active strict mode is taken to
    // have one; the two belong together.
    if (engine.isStrictModeActive(now))
        hold.strictUntil = secondsSince1970(*engine.strictModeEndDate());
    if (const auto held = engine.websiteHold(now)) {
        hold.listUntil = secondsSince1970(held->until);
        // A rolling length above zero means that the hold's end moves on with the clock.
        // holdIsCurrent and scheduleHoldRefresh use it to decide how far the saved end may fall
        // behind.
        hold.listRollingSeconds = double(held->rollingSeconds);
    }
    const auto& adult = MacContentProtectionManager::shared();
    if (adult.isEnabled()) {
        hold.adult = true;
        if (const auto unlocksAt = adult.disableUnlocksAt())
            hold.adultUnlocksAt = secondsSince1970(*unlocksAt);
        // The names are lower-cased as in domainList, so that the held names match the lines of
        // the list they belong to.
        for (const QString& domain : AdultSiteDomains::all())
            hold.heldNames.append(domain.toLower());
    }
    return hold;
}

// Builds a complete new configuration from the text and the current hold and saves it; an empty
// result means success. It sets enabled in any case, so a caller that must not switch the filter
// on has to check that first, as pushDomainList does.
QCoro::Task<std::optional<ContentFilterError>> MacContentFilterManager::applyFilterConfiguration(
    QString text, std::optional<platform::FilterManager::Result<std::optional<platform::FilterConfiguration>>> known)
{
    // A caller that has just read the configuration hands it over.
    if (!known)
        known = co_await m_filterManager.load();
    const auto loaded = std::move(*known);
    if (const auto* error = std::get_if<platform::FilterManager::Error>(&loaded))
        co_return ContentFilterError::fromDaemon(error->message);
    const auto& current = std::get<std::optional<platform::FilterConfiguration>>(loaded);
    platform::FilterConfiguration next;
    next.domains = text;
    // The same moment serves as "now" for the comparison with the daemon's hold and for planning
    // the next hand-over, so both work from one time.
    next.updatedAt = secondsSince1970(platform::Clock::now());
    next.hold = currentHold();
    next.enabled = true;
    // While the daemon holds the list it refuses one that lacks a name it
    // has (and would ask for an administrator): those names travel along
    // until its hold ends, and the list is handed over again then.
    double keptUntil = 0;
    if (current && current->hold.listEnd() > next.updatedAt) {
        const QStringList kept = keptNames(current->domains, text);
        if (!kept.isEmpty()) {
            // keptNames returns only names the text lacks, so joining the two adds no name a
            // second time. Sorting again puts the kept names into the order the list normally has.
            QStringList merged = text.split(u'\n', Qt::SkipEmptyParts) + kept;
            std::sort(merged.begin(), merged.end());
            next.domains = domainText(merged);
            keptUntil = current->hold.listEnd();
            qCInfo(lcFilterMgr) << "Kept" << kept.size() << "domains the filter holds until" << keptUntil;
        }
    }
    // The daemon reads a new list as it is saved: one save, and the filter
    // never stops filtering on the way.
    auto error = co_await m_filterManager.save(next);
    // Only this one answer is tried again, and only when a list hold was sent, since otherwise the
    // second save would be the same as the first. With listUntil at 0, scheduleHoldRefresh plans
    // no rolling hand-over either.
    if (error && error->message == QLatin1String("malformed SAVE") && next.hold.listUntil > 0) {
        // A daemon older than the list's hold does not know its word.
        next.hold.listUntil = 0;
        error = co_await m_filterManager.save(next);
    }
    if (error)
        co_return ContentFilterError::fromDaemon(error->message);
    // What is remembered is the list the app asked for, without the names added for the daemon's
    // hold.
    m_lastPushedDomains = text;
    scheduleHoldRefresh(next.hold.listUntil, next.hold.listRollingSeconds, keptUntil, next.updatedAt);
    qCInfo(lcFilterMgr).noquote()
        << QString::fromUtf8("Saved filter config \u2014 domains=%1").arg(nonEmptyLines(next.domains));
    co_return std::nullopt;
}

bool MacContentFilterManager::holdIsCurrent(const platform::FilterHold& saved, const platform::FilterHold& wanted)
{
    platform::FilterHold list = wanted;
    // The saved end is copied over so that sameTerms can judge the remaining terms without
    // stumbling over the end, which is weighed separately below.
    list.listUntil = saved.listUntil;
    if (!saved.sameTerms(list))
        return false;
    // The daemon never shortens the list's hold, so a longer one stands; a
    // hold that moves on with the clock is handed over again once half its
    // cooldown has passed.
    const double lag = wanted.listUntil - saved.listUntil;
    // With a rolling length of 3600 s, a saved end of 10000 still serves when 11000 is wanted, as
    // the lag of 1000 is within 1800; at 12000 it is too far behind. A fixed hold gets no such
    // leeway. The 0.0005 is half a millisecond and absorbs rounding, since the times come from
    // whole milliseconds.
    return lag < 0.0005 || (wanted.listRollingSeconds > 0 && lag <= wanted.listRollingSeconds / 2);
}

QStringList MacContentFilterManager::keptNames(const QString& held, const QString& next)
{
    const QStringList nextNames = next.split(u'\n', Qt::SkipEmptyParts);
    // A set makes the lookup quick for long lists. Held "a\nb" against a next list of "b\nc"
    // leaves "a", in the order of the held list; names are compared exactly, upper and lower case
    // included.
    const QSet<QString> listed(nextNames.begin(), nextNames.end());
    QStringList kept;
    for (const QString& name : held.split(u'\n', Qt::SkipEmptyParts)) {
        if (!listed.contains(name))
            kept.append(name);
    }
    return kept;
}

void MacContentFilterManager::scheduleHoldRefresh(double listUntil, double rollingSeconds, double keptUntil, double now)
{
    // The next hand-over: when names kept for the daemon's hold may go, or
    // when a hold that moves on with the clock is half spent.
    double at = 0;
    // One second is added so that the hand-over falls after the hold's end, when the daemon no
    // longer insists on the names.
    if (keptUntil > now)
        at = keptUntil + 1;
    if (rollingSeconds > 0 && listUntil > 0) {
        // For a hold of 3600 s saved now, this gives now + 1801. By then the wanted end has moved
        // on by 1801 s, just over the half that holdIsCurrent allows, so the push does save;
        // without the extra second it could find the hold still good. An end already far behind
        // leads to a try in one second.
        const double half = std::max(listUntil - rollingSeconds / 2 + 1, now + 1);
        // When both reasons apply, the earlier one sets the time; the hand-over it causes plans
        // the next.
        at = at > 0 ? std::min(at, half) : half;
    }
    if (at <= 0) {
        m_holdRefresh.stop();
        return;
    }
    // A strict period of weeks is looked at again daily, within the timer's range.
    const double delayMs = std::clamp((at - now) * 1000.0, 1000.0, 86400000.0);
    // There is one timer, so starting it replaces an earlier plan. If the daily limit cuts the
    // wait short, the hand-over that follows works out the remaining wait again.
    m_holdRefresh.start(int(delayMs));
}

QCoro::Task<std::optional<ContentFilterError>> MacContentFilterManager::timedApplyFilterConfiguration(QString domains)
{
    // Whichever ends first decides: the save or the time limit. A save that
    // is still on its way when the limit fires finishes on its own.
    struct Race {
        QPromise<int> promise;
        std::optional<ContentFilterError> error;
        bool decided = false;
    };
    // The race is shared by both callbacks and this coroutine, because a slow save may report
    // after the time limit has let this method return.
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<int> decided = race->promise.future();
    auto decide = [race](std::optional<ContentFilterError> error) {
        if (race->decided)
            return;
        // The first to arrive is kept and later ones are ignored, since the promise may carry just
        // one result. The error is stored before the promise finishes, because it is read as soon
        // as the wait ends.
        race->decided = true;
        race->error = std::move(error);
        race->promise.addResult(0);
        race->promise.finish();
    };
    auto* limit = new QTimer(this);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, this, [decide, limit] {
        decide(ContentFilterError::timedOut());
        limit->deleteLater();
    });
    limit->start(m_saveTimeoutMs);
    // The timer may have fired and been deleted by the time the save reports; the QPointer is null
    // then, so the callback does not touch a dead object.
    QPointer<QTimer> guard(limit);
    applyFilterConfiguration(domains).then([decide, guard](std::optional<ContentFilterError> error) {
        decide(std::move(error));
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
    co_await decided;
    co_return race->error;
}

// Writes the list, saves it with the filter switched on and asks the daemon whether it took
// effect. It assumes a running service: with the daemon stopped the save fails, so callers that
// may meet a stopped one go through turnFilterOn or startStoppedService.
QCoro::Task<bool> MacContentFilterManager::enableFilter()
{
    // A second call does not wait for the first; it returns the state as it is now, which may
    // still be inactive.
    if (m_isEnablingFilter)
        co_return m_isFilterActive;
    m_isEnablingFilter = true;
    // The working flag also keeps pushDomainList from starting a save of its own while this one is
    // on its way.
    setWorking(true);
    std::optional<ContentFilterError> failure;
    auto written = writeDomainFile();
    // If the file can't be written the daemon is not asked at all, and the file's error is the one
    // shown.
    if (const auto* error = std::get_if<ContentFilterError>(&written))
        failure = *error;
    else
        failure = co_await timedApplyFilterConfiguration(std::get<QString>(written));
    if (failure) {
        logError(QStringLiteral("NEFilterManager enable"), *failure);
        setFilterActive(false);
        setGate(MacFilterGate::failed);
        setLastErrorDetail(enableFailedText(*failure));
        m_isEnablingFilter = false;
        setWorking(false);
        co_return false;
    }
    // A successful save is no proof of filtering: the rules may be missing, for one. The result is
    // therefore taken from a fresh look at the daemon.
    co_await refreshStateAndSettle();
    if (m_isFilterActive) {
        setLastErrorDetail(std::nullopt);
        qCInfo(lcFilterMgr) << "Content filter activated";
    }
    m_isEnablingFilter = false;
    setWorking(false);
    co_return m_isFilterActive;
}

QCoro::Task<bool> MacContentFilterManager::startStoppedService()
{
    setWorking(true);
    const auto result = co_await platform::SystemExtensionManager::shared().startService();
    using Service = platform::SystemExtensionManager;
    if (result.outcome != Service::Outcome::Completed) {
        logError(QStringLiteral("Start filter service"),
            ContentFilterError { QStringLiteral("com.quorvanel.SystemExtension"), result.errorCode,
                result.errorDetail + u' ' + result.toolMessage });
        QString sentence;
        // The causes are tried from the most exact to the most general: the closed prompt, a host
        // with nothing to ask for a password, approval not given, and at last whatever the service
        // manager said.
        if (result.errorCode == Service::RequestCanceled) {
            sentence = QStringLiteral("The password prompt was closed, so the website filter's service is still "
                                      "stopped. Click Start the filter service to try again.");
        } else if (const InstallBlocker blocker = installBlocker(); blocker == InstallBlocker::noAuthority) {
            sentence = blockerText(blocker);
        } else if (result.errorCode == Service::AuthorizationRequired) {
            sentence = QStringLiteral("The administrator's approval wasn't given, so the website filter's service is "
                                      "still stopped.");
        } else {
            // systemd's own reason says more than any sentence of ours.
            sentence = QStringLiteral("The website filter's service didn't start.");
            if (result.toolMessage.isEmpty() && !result.errorDetail.isEmpty())
                sentence += u' ' + result.errorDetail;
        }
        setGate(MacFilterGate::failed);
        setLastErrorDetail(result.toolMessage.isEmpty() ? sentence : sentence + u'\n' + result.toolMessage);
        setWorking(false);
        co_return false;
    }
    qCInfo(lcFilterMgr) << "Filter service started";
    // The service starts the daemon and returns; its socket follows a moment
    // later. A daemon that never answers fails the enabling below, which
    // says so.
    for (int attempt = 0; attempt < 20 && !(co_await readDaemonStatus()).answered; ++attempt)
        co_await QCoro::sleepFor(std::chrono::milliseconds(250));
    // Reached after an answer or after twenty waits of 250 ms, about five seconds plus the time
    // the status calls take. enableFilter sets the working flag again itself.
    setWorking(false);
    // The daemon comes back with the configuration it saved; the list is
    // handed over in case it changed meanwhile.
    co_return co_await enableFilter();
}

QCoro::Task<bool> MacContentFilterManager::turnFilterOn()
{
    if (!inProgramsFolder() || developmentRun())
        co_return false;
    // A repair already running is not doubled; the caller gets the present state and can follow
    // the first one through its signals.
    if (m_repairing)
        co_return m_isFilterActive;
    setRepairing(true);
    setRepairMessage(QString());
    // The card or panel that offered the repair may have looked a while ago.
    co_await refreshStateAndSettle();
    // The choice is made after the refresh and then kept, because a successful repair changes the
    // health and repair() would afterwards answer none. The message below needs to know what was
    // actually done.
    const Repair chosen = repair();
    switch (chosen) {
    case Repair::turnOn:
        co_await enableFilter();
        break;
    case Repair::startService:
        co_await startStoppedService();
        break;
    case Repair::installService:
        // The sheet is left out because the outcome is shown through the repair message.
        co_await requestInstall(false);
        break;
    case Repair::none:
    case Repair::moveToProgramsFolder:
    case Repair::openInstalledCopy:
    case Repair::continueWithout:
        // Not this call's to run: the place that offered it runs it.
        break;
    }
    co_await refreshStateAndSettle();
    QString message;
    if (m_isFilterActive) {
        switch (chosen) {
        case Repair::startService:
            message = QStringLiteral("The website filter's service started, and website blocking works again.");
            break;
        case Repair::installService:
            message = QStringLiteral("The website filter's service is on, and website blocking works.");
            break;
        case Repair::turnOn:
            message = QStringLiteral("The website filter is on again.");
            break;
        default:
            // The filter is active though nothing was run: the refresh at the start found that it
            // had recovered by itself or been switched on elsewhere.
            message = QStringLiteral("The website filter is already on.");
            break;
        }
    } else if (m_installRequestLive) {
        // The approval wait can end while the system's prompt is still open. That is no failure
        // yet, so the user is pointed to the prompt instead of being shown an error.
        message = QStringLiteral("Enter an administrator password in the system's prompt to turn the filter on.");
    } else {
        // The detail of the last failure is preferred as the more exact one; without it the
        // general health text has to explain why the filter is off.
        message = m_lastErrorDetail.value_or(healthTitleText());
    }
    setRepairMessage(message);
    setRepairing(false);
    co_return m_isFilterActive;
}

} // namespace webblock
