#pragma once

#include "ContentFilterError.h"
#include "MacFilterGate.h"
#include "MacFilterHealth.h"

#include "platform/FilterManager.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace webblock {

// The development-run check shared by every subsystem: a copy started from a
// build tree or under a debugger, which the system will not let install the
// filter service.
bool isDevelopmentRun();
// The one location test for the filter: running from an installed copy.
bool isInApplicationsFolder();
// The sentence shown for an activation that failed with `code`
// (platform::SystemExtensionManager::ErrorCode numbering).
QString installErrorMessage(int code);

// The application's single point of control over the root content filter:
// installs and starts its service, hands it the domain list (as the app-group
// file and as the saved configuration) and publishes whether website
// blocking works now and, if not, why.
class MacContentFilterManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isFilterActive READ isFilterActive NOTIFY isFilterActiveChanged)
    Q_PROPERTY(bool hasResolvedState READ hasResolvedState NOTIFY hasResolvedStateChanged)
    Q_PROPERTY(MacFilterGate gate READ gate NOTIFY gateChanged)
    Q_PROPERTY(webblock::MacFilterHealth health READ health NOTIFY healthChanged)
    Q_PROPERTY(QString lastErrorDetail READ lastErrorDetailText NOTIFY lastErrorDetailChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool showPermissionSheet READ showPermissionSheet WRITE setShowPermissionSheet NOTIFY
            showPermissionSheetChanged)
    Q_PROPERTY(QString healthTitle READ healthTitleText NOTIFY healthTextsChanged)
    Q_PROPERTY(QString healthInstruction READ healthInstruction NOTIFY healthTextsChanged)
    Q_PROPERTY(QString healthButtonTitle READ healthButtonTitle NOTIFY healthTextsChanged)
    Q_PROPERTY(QString domainFileProblem READ domainFileProblemText NOTIFY healthTextsChanged)
    Q_PROPERTY(bool isInstallRequestLive READ isInstallRequestLive NOTIFY isWorkingChanged)
    Q_PROPERTY(QString repairMessage READ repairMessage NOTIFY repairMessageChanged)

public:
    static inline const QString kExtensionBundleID = QStringLiteral("com.trevanholt.Quorvanel.ContentFilter");
    static inline const QString kAppGroupID = QStringLiteral("group.com.quorvanel.shared");
    static inline const QString kBlocklistFilename = QStringLiteral("contentFilterDomains.txt");
    static inline const QString kSessionBounceRevKey = QStringLiteral("mac.filter.sessionBounceRev");
    static constexpr int currentBounceRev = 2;

    static constexpr int kHealthMonitorIntervalMs = 3000;
    static constexpr int kApprovalWaitMs = 3000;
    static constexpr int kSaveTimeoutMs = 45000;

    enum class InstallOutcome { installed, needsApproval, failed };

    struct SystemExtensionProbe {
        bool activatedEnabled = false;
        bool waitingForApproval = false;
        bool processRunning = false;
    };

    // The daemon's firewall rules, as its STATUS reports them. Unknown when
    // the daemon was not asked or did not say.
    struct RulesState {
        bool known = false;
        bool installed = false;
        QString problem; // "tools-missing", "install-failed", ...
    };

    // The daemon's own account of itself (its socket's STATUS), the truth
    // about whether websites are filtered, however the daemon was started.
    struct DaemonStatus {
        bool answered = false;
        bool enabled = false;
        bool filtering = false;
        RulesState rules;
        qint64 listGeneration = -1;
        // Why the daemon last refused the domain file ("symlink",
        // "wrong-owner", ...); empty when it read it or did not say.
        QString fileProblem;
    };

    // Why this copy cannot install the filter on this computer, in the order
    // it is told; none when it can.
    enum class InstallBlocker { none, noServiceManager, noAuthority, noFirewallTools, buildFolder };
    Q_ENUM(InstallBlocker)

    // What turns the filter on from where it stands, on this computer. A
    // desktop settings page cannot start a root service, so every repair is
    // one this program runs (with the administrator's password where root
    // must act) or one the user is told of.
    enum class Repair {
        none, // working, or nothing here can help
        turnOn, // the daemon runs: the configuration is switched on, no password
        startService, // enabled but stopped: systemctl start, password
        installService, // missing or disabled: systemctl enable --now, password
        moveToProgramsFolder,
        openInstalledCopy, // a build folder's run, with an installed copy
        continueWithout, // this computer cannot run the filter
    };
    Q_ENUM(Repair)

    static inline const QString kSetupDeferredKey = QStringLiteral("filter.setup.deferredFor");

    struct Decision {
        MacFilterHealth health;
        bool isFilterActive = false;
        MacFilterGate gate = MacFilterGate::off;
    };

    static MacContentFilterManager& shared();

    bool isFilterActive() const { return m_isFilterActive; }
    bool hasResolvedState() const { return m_hasResolvedState; }
    MacFilterGate gate() const { return m_gate; }
    MacFilterHealth health() const { return m_health; }
    std::optional<QString> lastErrorDetail() const { return m_lastErrorDetail; }
    QString lastErrorDetailText() const { return m_lastErrorDetail.value_or(QString()); }
    // Also while the administrator's prompt is up: the install runs on.
    bool isWorking() const { return m_isWorking || m_installRequestLive || m_repairing; }
    bool showPermissionSheet() const { return m_showPermissionSheet; }
    void setShowPermissionSheet(bool show);
    bool isInstallRequestLive() const { return m_installRequestLive; }
    std::optional<QString> lastPushedDomains() const { return m_lastPushedDomains; }

    // ---- state and health ---------------------------------------------
    // The only writer of `health` and `hasResolvedState`.
    QCoro::Task<> refreshState();
    // The first matching row of the decision table. `configurationUnreadable`:
    // loading the configuration failed, so `configuration` is unknown rather
    // than absent.
    // `rules`: a filter whose rules are not in place blocks nothing, so it
    // is not working whatever else is right.
    static Decision decide(const SystemExtensionProbe& probe,
        const std::optional<platform::FilterConfiguration>& configuration, bool adultProtectionOn,
        bool configurationUnreadable, const RulesState& rules);
    static Decision decide(const SystemExtensionProbe& probe,
        const std::optional<platform::FilterConfiguration>& configuration, bool adultProtectionOn,
        bool configurationUnreadable = false)
    {
        return decide(probe, configuration, adultProtectionOn, configurationUnreadable, RulesState());
    }
    static DaemonStatus parseDaemonStatus(const QHash<QString, QString>& values);
    QCoro::Task<DaemonStatus> readDaemonStatus() const;
    // Off the main thread: asks the service manager about the filter service.
    static QCoro::Task<SystemExtensionProbe> probeSystemExtension(const QString& identifier);

    std::optional<QString> healthTitle() const;
    QString healthTitleText() const { return healthTitle().value_or(QString()); }
    QString healthInstruction() const;
    // The title of the button that runs repair().
    QString healthButtonTitle() const;
    Repair repair() const;
    static QString repairTitle(Repair repair);
    // What the last turnFilterOn did, for the place that offered it: the
    // filter on, the prompt closed, or the failure in systemd's own words.
    QString repairMessage() const { return m_repairMessage; }
    // The service is enabled and its process is not running.
    bool isServiceStopped() const { return m_serviceStopped; }
    // Why the filter refused the domain file this app writes for it, as one
    // sentence; none while it reads the file (it blocks the list handed
    // over with its configuration either way).
    std::optional<QString> domainFileProblem() const;
    QString domainFileProblemText() const { return domainFileProblem().value_or(QString()); }

    // ---- what this computer allows -----------------------------------------
    InstallBlocker installBlocker() const;
    // One sentence: the cause and what would fix it; empty for none.
    static QString blockerText(InstallBlocker blocker);
    // "Continue without website blocking", offered only for a blocker:
    // remembers the cause, so the setup step is passed over while it lasts
    // and offered again at the next start once it has gone.
    bool canContinueWithoutFilter() const;
    void continueWithoutFilter();
    // True while the cause the user continued past still holds; forgets a
    // cause that has gone.
    bool isSetupDeferred();
    // The user continued without website blocking (whether or not the
    // cause still holds).
    bool hasContinuedWithoutFilter() const;
    // The installed program beside this build folder's copy (the package's),
    // empty when there is none.
    static QString installedCopy();

    // ---- installation and activation -----------------------------------
    // True when the filter is active afterwards.
    QCoro::Task<bool> requestInstall(bool showSheet);
    // Once at start of the window process.
    QCoro::Task<> syncOnLaunch();

    // Copies this program into the user's program folder and restarts it
    // from there, where the filter service may be installed for it.
    void moveToProgramsFolder();
    void relaunchFromProgramsFolder(const QString& copy);
    // Starts the system shell through the program runner, in a session of
    // its own, to wait until process `pid` has ended and then start
    // `program`. Paths go to the shell as arguments, never inside its script.
    static bool startRelaunch(const QString& program, qint64 pid);
    QString programsFolder() const;
    void setProgramsFolder(const QString& folder) { m_programsFolder = folder; }
    // How the process ends after a successful relaunch; tests keep running.
    void setProcessExit(std::function<void()> exit) { m_processExit = std::move(exit); }

    // ---- domain list and configuration ---------------------------------
    QStringList domainList() const;
    static QString domainText(const QStringList& domains);
    QString domainFilePath() const;
    std::variant<QString, ContentFilterError> writeDomainFile();
    QCoro::Task<> pushDomainList(QString text, bool force);
    // What the daemon must keep blocked for now, by the engine's rules:
    // strict mode's end, and adult-site protection with its names and a
    // requested turn-off's moment.
    static platform::FilterHold currentHold();
    // Whether the daemon's saved hold still stands for `wanted`.
    static bool holdIsCurrent(const platform::FilterHold& saved, const platform::FilterHold& wanted);
    // The lines of `held` that `next` lacks.
    static QStringList keptNames(const QString& held, const QString& next);
    bool isHoldRefreshPending() const { return m_holdRefresh.isActive(); }
    int holdRefreshRemainingMs() const { return m_holdRefresh.remainingTime(); }
    // The engine's domains changed: builds the list, writes its file and
    // pushes it to a running filter, once. False when the file could not be
    // written (writeDomainFile logs why).
    QCoro::Task<bool> handOverDomainList(bool force);
    QCoro::Task<std::optional<ContentFilterError>> applyFilterConfiguration(QString text,
        std::optional<platform::FilterManager::Result<std::optional<platform::FilterConfiguration>>> known
        = std::nullopt);
    QCoro::Task<bool> enableFilter();
    // The one repair behind every "turn the filter on": looks at the filter
    // afresh and runs repair() when it is this program's to run (turning
    // on, starting or installing the service); true when the filter is
    // active afterwards. Sets repairMessage.
    QCoro::Task<bool> turnFilterOn();
    // The user's programs folder as a person reads it (~ for home).
    QString programsFolderText() const;

    // ---- process life and tests -----------------------------------------
    // Drops every in-memory field and starts again as construction does
    // (observers, monitor and initial sync as the process role wants).
    void restoreAsAtStart();
    bool isInitialSyncRunning() const { return m_initialSyncRunning; }
    bool isHealthMonitorRunning() const { return m_healthMonitor.isActive(); }
    int healthMonitorIntervalMs() const { return m_healthMonitor.interval(); }
    // One pass of the health monitor, as its timer runs it.
    QCoro::Task<> healthMonitorPass();
    bool hasObservers() const { return bool(m_configObserver) || bool(m_activeObserver); }

    platform::FilterManager& filterManager() { return m_filterManager; }
    void setFilterManager(const platform::FilterManager& manager) { m_filterManager = manager; }

    // Where a test pretends to run; none uses the real checks.
    struct Location {
        bool developmentRun = false;
        bool inProgramsFolder = true;
    };
    void setLocationForTesting(std::optional<Location> location) { m_locationOverride = location; }
    // Where this copy runs, as every decision of this manager sees it (the
    // test location included), for the screens that word the same checks.
    bool developmentRun() const;
    bool inProgramsFolder() const;
    void setApprovalWaitMs(int ms) { m_approvalWaitMs = ms; }
    void setSaveTimeoutMs(int ms) { m_saveTimeoutMs = ms; }

Q_SIGNALS:
    void isFilterActiveChanged();
    void hasResolvedStateChanged();
    void gateChanged();
    void healthChanged();
    void lastErrorDetailChanged();
    void isWorkingChanged();
    void showPermissionSheetChanged();
    void healthTextsChanged();
    void initialSyncFinished();
    void repairMessageChanged();
    // A refresh has finished and published its result.
    void stateRefreshed();

private Q_SLOTS:
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    MacContentFilterManager();
    struct ActivationWaiter;

    void start();
    void startObservers();
    void stopObservers();
    QCoro::Task<> initialSync();
    QCoro::Task<> refreshStateAndSettle();
    QCoro::Task<> refreshOnce();

    void setFilterActive(bool active);
    void setHasResolvedState(bool resolved);
    void setGate(MacFilterGate gate);
    void setHealth(const MacFilterHealth& health);
    void setFileProblem(const QString& problem);
    void setLastErrorDetail(std::optional<QString> detail);
    void setWorking(bool working);
    void setInstallRequestLive(bool live);

    void startActivation(std::shared_ptr<ActivationWaiter> waiter);
    void resumeActivation(InstallOutcome outcome);
    QCoro::Task<> runActivationRequest();
    QCoro::Task<> requestFinishedCompleted();
    void requestFailed(int code, const QString& detail, const QString& toolMessage);
    // Saves `domains`, the list just written, within the save's time limit.
    QCoro::Task<std::optional<ContentFilterError>> timedApplyFilterConfiguration(QString domains);
    void scheduleHoldRefresh(double listUntil, double rollingSeconds, double keptUntil, double now);
    QCoro::Task<bool> startStoppedService();
    void setRepairMessage(const QString& message);
    void setRepairing(bool repairing);

    bool m_isFilterActive = false;
    bool m_hasResolvedState = false;
    MacFilterGate m_gate = MacFilterGate::off;
    MacFilterHealth m_health = MacFilterHealth::of(MacFilterHealth::Kind::filterTurnedOff);
    std::optional<QString> m_lastErrorDetail;
    QString m_fileProblem; // the daemon's word, empty for none
    bool m_isWorking = false;
    bool m_showPermissionSheet = false;
    std::shared_ptr<ActivationWaiter> m_pendingActivation;
    QTimer m_activationTimeout;
    bool m_isEnablingFilter = false;
    bool m_isRefreshingState = false;
    bool m_refreshAgain = false;
    bool m_installRequestLive = false;
    bool m_serviceStopped = false;
    bool m_repairing = false;
    QString m_repairMessage;
    QMetaObject::Connection m_configObserver;
    QMetaObject::Connection m_activeObserver;
    QTimer m_healthMonitor;
    QTimer m_holdRefresh;
    std::optional<QString> m_lastPushedDomains;
    std::optional<QString> m_lastWrittenDomains;

    bool m_initialSyncRunning = false;
    platform::FilterManager m_filterManager;
    std::optional<Location> m_locationOverride;
    int m_approvalWaitMs = kApprovalWaitMs;
    int m_saveTimeoutMs = kSaveTimeoutMs;
    QString m_programsFolder;
    std::function<void()> m_processExit;
};

} // namespace webblock
