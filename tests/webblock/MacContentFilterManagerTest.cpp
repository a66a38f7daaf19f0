#include "webblock/MacContentFilterManager.h"

#include "support/FakeFilterDaemon.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"
#include "tests/engine/QuickBlockSeed.h"
#include "webblock/AdultSiteDomains.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacContentProtectionManager.h"
#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"
#include "engine/MacQuickBlockSession.h"
#include "platform/Clock.h"
#include "platform/InstallLocation.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemExtensionManager.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <QCoroTask>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using webblock::AdultSiteDomains;
using webblock::ContentFilterError;
using webblock::MacContentFilterManager;
using Kind = webblock::MacFilterHealth::Kind;
using platform::SystemExtensionManager;

using testsupport::FakeFilterDaemon;
using testsupport::FakeServiceManager;

namespace {

using testsupport::settle;
using testsupport::waitUntil;

// These tests look at the manager, not at the session bus. On a bus shared
// with other test processes their filter saves would start refreshes here at
// random moments, so this process keeps off the bus.
[[maybe_unused]] const bool kOffTheSessionBus = testsupport::leaveTheSessionBus();

// Blocks the test but runs an event loop until the task is done, so sockets and timers of this
// thread are still served while it waits.
template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

// The task comes in as an rvalue: one kept in a variable has to be moved in, as
// EnableWaitsForARefreshAlreadyRunning does with its running refresh.
void awaitVoid(QCoro::Task<>&& task) { QCoro::waitFor(std::move(task)); }

// Answers "<missing>" when the file can't be opened, so that a comparison with an empty array
// passes for an empty file and fails for an absent one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each test begins as the app's window process, in an installed copy, with a fresh daemon and a
// manager whose initial sync has ended. Tests that need another location, host or process role set
// it themselves and, where the manager has to notice, call reloadManagers.
class MacContentFilterManagerTest : public testsupport::IsolatedHome {
protected:
    // The engine's own calls to the blocker and the filter do nothing here:
    // each test drives the manager itself.
    testsupport::StandInHooks m_standIns;

    // The order matters: isolated home, unit file, daemon, service manager, engine state, and last
    // the manager, whose initial sync runs against everything set before it.
    void SetUp() override
    {
        IsolatedHome::SetUp();
        // Arguments without the enforcer flag make this the window process. They are set for each
        // test because AgentRunsTheInitialSyncButNoObserversOrMonitor turns the process into the
        // agent and leaves it so.
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        m_unit = home() + QStringLiteral("/quorvanel-content-filter.service");
        QFile unit(m_unit);
        ASSERT_TRUE(unit.open(QIODevice::WriteOnly));
        auto& sem = SystemExtensionManager::shared();
        sem.setUnitFile(m_unit);
        // The unit lies in a temporary folder that others may write, which
        // the real check refuses; FailedInstallSetsGateAndTextByCause puts
        // the real check back.
        sem.setUnitCheck([](const QString&, QString*) { return true; });
        m_daemon = std::make_unique<FakeFilterDaemon>(home() + QStringLiteral("/control.sock"));
        // The service manager gets a bare pointer while m_daemon keeps the ownership, so the
        // daemon has to exist by now.
        m_services.install(m_daemon.get());
        // The engine reconciles once after its creation; let that settle
        // before the fake starts recording.
        MacProtectionEngine::shared().restoreFromDefaults();
        MacContentProtectionManager::shared().restoreAsAtStart();
        settle(20);
        auto& m = manager();
        // The shared manager outlives the tests, and each test has a socket of its own, so it has
        // to be pointed at the new one.
        m.setFilterManager(platform::FilterManager(home() + QStringLiteral("/control.sock")));
        // Acts on the filter manager installed one step earlier; set before that, the limit would
        // be lost with the replaced object.
        m.filterManager().setTimeoutMs(5000);
        // The first flag means a copy run from a build folder, the second a copy in the programs
        // folder. This pair is the installed copy; with the others the manager refuses to push or
        // install.
        m.setLocationForTesting(MacContentFilterManager::Location { false, true });
        // Both limits go back to their normal values because LateApprovalStillEnablesTheFilter and
        // SaveThatOutlastsTheLimitFailsEnableWithTimedOut shorten them on the shared manager and
        // don't restore them.
        m.setApprovalWaitMs(MacContentFilterManager::kApprovalWaitMs);
        m.setSaveTimeoutMs(MacContentFilterManager::kSaveTimeoutMs);
        reloadManagers();
    }

    void TearDown() override
    {
        FakeServiceManager::uninstall();
        SystemExtensionManager::shared().setUnitFile({});
        SystemExtensionManager::shared().setUnitCheck({});
        // Let nothing of this test's work reach the next one's daemon.
        waitUntil([] { return !MacContentFilterManager::shared().isInitialSyncRunning(); });
        // Comes after the initial sync has ended and before the daemon goes: from here on the
        // manager takes itself for a build-folder copy.
        manager().setLocationForTesting(MacContentFilterManager::Location { true, false });
        m_daemon.reset();
        IsolatedHome::TearDown();
    }

    static MacContentFilterManager& manager() { return MacContentFilterManager::shared(); }

    // Starts the manager over and waits for its initial sync, then forgets
    // what the daemon saw so far.
    void reloadManagers()
    {
        // The daemon's configuration, the service exit codes and the location are left as the test
        // set them, so a test prepares them first and then calls this to see how the manager
        // starts under them.
        manager().restoreAsAtStart();
        waitUntil([] { return !MacContentFilterManager::shared().isInitialSyncRunning(); });
        // Cleared after the wait and not before, because the initial sync loads and may save by
        // itself, and those calls would be counted as the test's.
        m_daemon->saves.clear();
        m_daemon->loads = 0;
    }

    void setAdultProtection(bool on)
    {
        // The switch has to be stored before the reload, since the reload is what reads it into
        // the shared manager.
        platform::UserDefaults::standard().setBool(MacContentProtectionManager::kEnabledKey, on);
        MacContentProtectionManager::shared().reloadFromDefaults();
    }

    // The names arrive as a running quick block, so a test that uses this also gets that block's
    // end, an hour ahead, as the time until which the list is held. A second call replaces the
    // names of the first.
    void setEngineDomains(const QSet<QString>& domains) { enginetest::startQuickBlockOfDomains(domains); }

    // Plants a configuration straight in the daemon, without a recorded save or load. It replaces
    // the whole value, including a hold set earlier, so tests set the hold after this call. The
    // daemon must still exist.
    void setSavedConfiguration(bool enabled, const QString& domains)
    {
        m_daemon->configuration = platform::FilterConfiguration { enabled, domains, 1.0 };
    }

    // Writes the file through the manager and returns the text it reports. An error is recorded as
    // a failure before the empty string is returned, so it can't pass for an empty list.
    QString writtenText()
    {
        const auto written = manager().writeDomainFile();
        EXPECT_TRUE(std::holds_alternative<QString>(written));
        return std::holds_alternative<QString>(written) ? std::get<QString>(written) : QString();
    }

    FakeServiceManager m_services;
    // Owned here so that a test can reset it in the middle and play a daemon whose process and
    // socket are gone.
    std::unique_ptr<FakeFilterDaemon> m_daemon;
    QString m_unit;
};

// ---- domain list and file ----------------------------------------------------------

TEST_F(MacContentFilterManagerTest, EmptyListWritesAnEmptyFile)
{
    // No names give a file of zero bytes, without even a closing line feed, and the file is still
    // created.
    EXPECT_EQ(writtenText(), QString());
    const QString path = platform::Paths::appGroupContainer() + QStringLiteral("/contentFilterDomains.txt");
    EXPECT_EQ(manager().domainFilePath(), path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(readAll(path), QByteArray());
}

TEST_F(MacContentFilterManagerTest, FileIsLowerCasedSortedAndLineFeedEnded)
{
    // The mixed case is there for the order: sorted by character code as given, the names would
    // come out as B, Zeta, alpha. The expected alpha, b, zeta shows that lower-casing happens
    // before sorting.
    setEngineDomains({ QStringLiteral("Zeta.Example"), QStringLiteral("alpha.example"), QStringLiteral("B.example") });
    EXPECT_EQ(writtenText(), QStringLiteral("alpha.example\nb.example\nzeta.example\n"));
    EXPECT_EQ(readAll(manager().domainFilePath()), QByteArray("alpha.example\nb.example\nzeta.example\n"));
    // Rewritten whole, never appended, and no temporary file left behind.
    setEngineDomains({ QStringLiteral("only.example") });
    EXPECT_EQ(writtenText(), QStringLiteral("only.example\n"));
    // QDir::Hidden makes a leftover temporary file with a leading dot count as well.
    EXPECT_EQ(QDir(platform::Paths::appGroupContainer()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("contentFilterDomains.txt") });
}

TEST_F(MacContentFilterManagerTest, AdultSitesJoinWhileProtectionIsOnAndCaseVariantsBothAppear)
{
    // The same name comes from two sources: in upper case from the quick block and in lower case
    // from the adult-site table.
    const QString table = AdultSiteDomains::all().first();
    setEngineDomains({ table.toUpper(), QStringLiteral("mine.example") });
    setAdultProtection(true);
    const QStringList list = manager().domainList();
    // 109 names of the table, plus mine.example, plus the quick block's spelling of the table's
    // first name.
    EXPECT_EQ(list.size(), 109 + 2);
    // Both spellings end up as the same lower-case text and are not merged, so the name is listed
    // twice; sorting puts the two side by side.
    EXPECT_EQ(list.count(table), 2);
    EXPECT_EQ(list.indexOf(table) + 1, list.lastIndexOf(table)); // adjacent
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    // The file text is the list joined by line feeds with one more at the end, so the number of
    // line feeds equals the number of names.
    EXPECT_EQ(writtenText(), list.join(u'\n') + u'\n');

    setAdultProtection(false);
    // The table's names go with protection, but this one stays because the quick block still asks
    // for it. It appears once now.
    EXPECT_EQ(manager().domainList(), (QStringList { QStringLiteral("mine.example"), table }));
}

TEST_F(MacContentFilterManagerTest, AdultSiteTableHasTheAgreedForm)
{
    const QStringList& all = AdultSiteDomains::all();
    EXPECT_EQ(all.size(), 109);
    // A set of the same size as the list means that no name occurs twice.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 109);
    const QRegularExpression form(QStringLiteral("^[a-z0-9-]+\\.[a-z0-9-]+$"));
    QSet<QString> tlds;
    for (const QString& d : all) {
        EXPECT_TRUE(form.match(d).hasMatch()) << d.toStdString();
        EXPECT_GE(d.size(), 8) << d.toStdString();
        EXPECT_LE(d.size(), 21) << d.toStdString();
        EXPECT_FALSE(d.startsWith(QLatin1String("www."))) << d.toStdString();
        // With a single dot in the name, everything after the first dot is the top-level domain.
        tlds.insert(d.section(u'.', 1));
    }
    EXPECT_EQ(tlds.size(), 8);
}

TEST_F(MacContentFilterManagerTest, MissingAppGroupFolderFailsWithItsError)
{
    // A file where the folder belongs: no container can be made.
    QDir(platform::Paths::appGroupContainer()).removeRecursively();
    QFile blocker(platform::Paths::appGroupContainer());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto written = manager().writeDomainFile();
    ASSERT_TRUE(std::holds_alternative<ContentFilterError>(written));
    const auto& error = std::get<ContentFilterError>(written);
    // logLine puts the caller's context first, then the domain, the code and the description, so
    // code and text here appear again in the line checked below.
    EXPECT_EQ(error.code, -10);
    EXPECT_EQ(error.description, QStringLiteral("App Group container unavailable"));
    EXPECT_EQ(error.logLine(QStringLiteral("ctx")),
        QStringLiteral("ctx domain=com.quorvanel.filter code=-10 App Group container unavailable"));
    // enableFilter then fails like any other failed save.
    EXPECT_FALSE(await(manager().enableFilter()));
    // The list is written to its file before the daemon is asked to save. An enable that can't
    // write the file therefore fails with no save recorded.
    EXPECT_EQ(manager().gate(), MacFilterGate::failed);
    EXPECT_TRUE(m_daemon->saves.isEmpty());
}

// ---- state ------------------------------------------------------------------------------

TEST_F(MacContentFilterManagerTest, DecisionTable)
{
    using P = MacContentFilterManager::SystemExtensionProbe;
    // The configurations differ in the switch and the text, the two things the table varies; the
    // third value stays 0 in all of them.
    const platform::FilterConfiguration on { true, QStringLiteral("a.example\n"), 0 };
    // Nothing but white space, which has to count as an empty list. That is a fault while adult
    // protection is on, because its names are missing, and fine while it is off.
    const platform::FilterConfiguration blank { true, QStringLiteral(" \n\t\n"), 0 };
    const platform::FilterConfiguration off { false, QStringLiteral("a.example\n"), 0 };
    // One row holds the inputs of decide() followed by the three results expected from it.
    struct Row {
        // The flags are, in order: service enabled, approval awaited, daemon running.
        P probe;
        std::optional<platform::FilterConfiguration> config;
        bool protection;
        webblock::MacFilterHealth health;
        bool active;
        MacFilterGate gate;
        // The defaults let the rows about readable configurations and unreported rules end after
        // the gate.
        bool unreadable = false;
        // In order: whether the daemon reports on its rules at all, whether they are installed,
        // and the problem it names. With the first flag false the other two don't count.
        MacContentFilterManager::RulesState rules = {};
    };
    using H = webblock::MacFilterHealth;
    const H notRunning = H::notRunning(QStringLiteral("The website filter isn't running right now."));
    const H notLoaded = H::notRunning(QStringLiteral("The website filter hasn't loaded the adult-site list yet."));
    const H rulesFailed
        = H::notRunning(QStringLiteral("The website filter couldn't install its firewall rules. It keeps trying."));
    const H toolsMissing = H::notRunning(
        QStringLiteral("The website filter can't install its firewall rules because iptables isn't installed."));
    // The rows show which finding wins. For example { true, false, false } with a configuration
    // that is on gives "not running" and the failed gate: the service is enabled, so approval is
    // no question, and the stopped daemon outweighs the good configuration. With { false, false,
    // true } the disabled service decides, although the daemon runs and its configuration is on.
    const Row rows[] = {
        { { false, true, true }, on, true, H::of(Kind::needsExtensionApproval), false, MacFilterGate::needsApproval },
        { { false, false, true }, on, true, H::of(Kind::extensionDisabled), false, MacFilterGate::needsApproval },
        // Waiting for approval is not looked at once the service is enabled.
        { { true, true, true }, on, false, H::of(Kind::working), true, MacFilterGate::active },
        { { true, false, true }, std::nullopt, false, H::of(Kind::filterTurnedOff), false, MacFilterGate::off },
        { { true, false, true }, off, false, H::of(Kind::filterTurnedOff), false, MacFilterGate::off },
        { { true, false, false }, on, false, notRunning, false, MacFilterGate::failed },
        { { true, false, true }, blank, true, notLoaded, false, MacFilterGate::failed },
        { { true, false, true }, blank, false, H::of(Kind::working), true, MacFilterGate::active },
        { { true, false, true }, on, true, H::of(Kind::working), true, MacFilterGate::active },
        // A configuration that could not be read: a stopped daemon, whose
        // enabled service says the filter should run, is not running; a
        // running one that fails to answer reads as turned off.
        { { true, false, false }, std::nullopt, false, notRunning, false, MacFilterGate::failed, true },
        { { true, false, true }, std::nullopt, false, H::of(Kind::filterTurnedOff), false, MacFilterGate::off, true },
        { { false, false, false }, std::nullopt, false, H::of(Kind::extensionDisabled), false,
            MacFilterGate::needsApproval, true },
        // Firewall rules the daemon could not install: nothing is blocked.
        { { true, false, true }, on, true, rulesFailed, false, MacFilterGate::failed, false,
            { true, false, QStringLiteral("install-failed") } },
        { { true, false, true }, on, true, toolsMissing, false, MacFilterGate::failed, false,
            { true, false, QStringLiteral("tools-missing") } },
        { { true, false, true }, on, true, H::of(Kind::working), true, MacFilterGate::active, false,
            { true, true, QStringLiteral("none") } },
        { { true, false, true }, on, true, H::of(Kind::working), true, MacFilterGate::active, false,
            { true, false, QStringLiteral("external") } },
        // A daemon that does not say (an older one) is taken at its word.
        { { true, false, true }, on, true, H::of(Kind::working), true, MacFilterGate::active, false,
            { false, false, QString() } },
    };
    // Counts from 0, so "row 0" in a failure message is the first entry of the table.
    int i = 0;
    for (const Row& r : rows) {
        // decide() gets everything it looks at as arguments, so the table needs neither the daemon
        // nor systemctl.
        const auto d = MacContentFilterManager::decide(r.probe, r.config, r.protection, r.unreadable, r.rules);
        EXPECT_TRUE(d.health == r.health) << "row " << i;
        EXPECT_EQ(d.isFilterActive, r.active) << "row " << i;
        EXPECT_EQ(d.gate, r.gate) << "row " << i;
        ++i;
    }
    // Equality has to take in the sentence and not just the kind. Otherwise a row expecting one
    // "not running" text would pass with another.
    EXPECT_FALSE(notRunning == notLoaded);
}

TEST_F(MacContentFilterManagerTest, RefreshPublishesHealthAndTexts)
{
    using H = webblock::MacFilterHealth;
    struct Case {
        // Exit codes of systemctl is-enabled and is-active: 0 means yes, 1 a service that isn't
        // enabled, 3 one that isn't running.
        int enabledExit, activeExit;
        std::optional<platform::FilterConfiguration> config;
        H health;
        bool hasTitle;
        QString button;
    };
    // Ends in a space because the sentence with the reason is appended to it directly.
    const QString title = QStringLiteral("Adult sites aren't being blocked right now. ");
    // The last case leaves the filter working, and the checks after the loop start from there, so
    // a new case belongs before it.
    const Case cases[] = {
        // The button is the repair this program runs; no desktop settings
        // page can start a root service.
        { 1, 3, std::nullopt, H::of(Kind::extensionDisabled), true, QStringLiteral("Turn on the filter service") },
        { 0, 0, std::nullopt, H::of(Kind::filterTurnedOff), true, QStringLiteral("Turn filter on") },
        { 0, 3, platform::FilterConfiguration { true, QString(), 0 },
            H::notRunning(QStringLiteral("The website filter isn't running right now.")), true,
            QStringLiteral("Start the filter service") },
        { 0, 0, platform::FilterConfiguration { true, QString(), 0 }, H::of(Kind::working), false, QString() },
    };
    for (const Case& c : cases) {
        m_services.isEnabledExit = c.enabledExit;
        m_services.isActiveExit = c.activeExit;
        m_daemon->configuration = c.config;
        awaitVoid(manager().refreshState());
        EXPECT_TRUE(manager().health() == c.health) << int(c.health.kind());
        EXPECT_TRUE(manager().hasResolvedState());
        EXPECT_EQ(manager().healthTitle().has_value(), c.hasTitle);
        EXPECT_EQ(manager().healthButtonTitle(), c.button);
    }
    // Holds for the last case of the loop: a working filter has no title, no button and no
    // instruction.
    EXPECT_TRUE(manager().isFilterActive());
    EXPECT_EQ(manager().healthInstruction(), QString());

    // The daemon runs and its configuration is on, but its firewall rules
    // are missing: the next refresh says so instead of "working".
    m_daemon->rules = "0";
    // The daemon still reports itself as running with its configuration on; the missing rules
    // alone turn the health around.
    m_daemon->rulesProblem = "install-failed";
    awaitVoid(manager().refreshState());
    EXPECT_FALSE(manager().isFilterActive());
    EXPECT_EQ(manager().healthTitleText(),
        title + QStringLiteral("The website filter couldn't install its firewall rules. It keeps trying."));
    // The daemon runs: turning on needs no password.
    EXPECT_EQ(manager().repair(), MacContentFilterManager::Repair::turnOn);
    // Put back so that the next refresh fails because of the stopped service and nothing else.
    m_daemon->rules = "1";

    m_services.isActiveExit = 3;
    awaitVoid(manager().refreshState());
    EXPECT_EQ(manager().healthTitleText(), title + QStringLiteral("The website filter isn't running right now."));
    EXPECT_EQ(manager().healthInstruction(),
        QStringLiteral("Click Start the filter service below and enter an administrator password when the system "
                       "asks: that starts the stopped quorvanel-content-filter service again."));
}

TEST_F(MacContentFilterManagerTest, LocationDecidesBeforeAnythingIsAsked)
{
    manager().setLocationForTesting(MacContentFilterManager::Location { true, true });
    // The manager decides its state at the start, so it is started over to look at the new
    // location.
    reloadManagers();
    EXPECT_TRUE(manager().health() == webblock::MacFilterHealth::of(Kind::developmentRun));
    EXPECT_EQ(manager().gate(), MacFilterGate::off);
    // The expected text depends on the computer running the test: with an installed copy the user
    // is told to open it, without one to install it first.
    EXPECT_EQ(manager().healthInstruction(),
        MacContentFilterManager::installedCopy().isEmpty()
            ? QStringLiteral("Install Quorvanel (scripts/run installs it), then open the installed copy.")
            : QStringLiteral("Click Open the installed Quorvanel below: this copy quits and the installed one opens."));

    manager().setLocationForTesting(MacContentFilterManager::Location { false, false });
    awaitVoid(manager().refreshState());
    EXPECT_TRUE(manager().health() == webblock::MacFilterHealth::of(Kind::needsProgramsFolder));
    EXPECT_EQ(manager().gate(), MacFilterGate::needsProgramsFolder);
    EXPECT_EQ(manager().healthTitleText(),
        QStringLiteral("Not blocked. The website filter only runs for a copy of Quorvanel in your programs folder."));
    // Counted from the reload on: the refresh for the second location reached its verdict without
    // loading anything from the daemon.
    EXPECT_EQ(m_daemon->loads, 0);
}

TEST_F(MacContentFilterManagerTest, HealthTitleIsAbsentBeforeTheFirstRefresh)
{
    // Right after the start the first refresh is still waiting for the daemon.
    manager().restoreAsAtStart();
    // restoreAsAtStart() returns before its sync has finished, and nothing has run the event loop
    // since, so the state is still the initial one.
    EXPECT_FALSE(manager().hasResolvedState());
    // "Turned off" is merely the starting value here. hasResolvedState() tells it apart from the
    // same health found by a refresh, and the title stays absent so that the user isn't warned
    // without cause.
    EXPECT_TRUE(manager().health() == webblock::MacFilterHealth::of(Kind::filterTurnedOff));
    EXPECT_FALSE(manager().healthTitle().has_value());
    waitUntil([] { return MacContentFilterManager::shared().hasResolvedState(); });
    // The kind is the same as before the wait, but now it is a finding and gets its title.
    EXPECT_EQ(manager().healthTitleText(),
        QStringLiteral(
            "Adult sites aren't being blocked right now because the Quorvanel website filter was turned off."));
}

TEST_F(MacContentFilterManagerTest, LoadFailureCountsAsNoConfiguration)
{
    // The daemon is up but its answer fails. As in the decision table's row for an unreadable
    // configuration with a running daemon, this reads as turned off and not as stopped.
    m_daemon->failLoads = true;
    awaitVoid(manager().refreshState());
    EXPECT_TRUE(manager().health() == webblock::MacFilterHealth::of(Kind::filterTurnedOff));
    EXPECT_EQ(manager().gate(), MacFilterGate::off);
}

TEST_F(MacContentFilterManagerTest, EnabledServiceWithoutItsDaemonIsNotRunningRatherThanTurnedOff)
{
    setSavedConfiguration(true, QStringLiteral("a.example\n"));
    awaitVoid(manager().refreshState());
    // The filter has to be working first; otherwise the checks below would pass without showing
    // any change.
    ASSERT_TRUE(manager().isFilterActive());

    // The daemon's process is gone and its socket with it; systemd still has
    // the service enabled.
    m_daemon.reset();
    m_services.isActiveExit = 3;
    awaitVoid(manager().refreshState());
    // The refresh gets no configuration at all, which from a running daemon would mean "turned
    // off". The service is enabled but not active, and that makes it "not running".
    EXPECT_TRUE(manager().health()
        == webblock::MacFilterHealth::notRunning(QStringLiteral("The website filter isn't running right now.")));
    EXPECT_FALSE(manager().isFilterActive());
    EXPECT_EQ(manager().gate(), MacFilterGate::failed);
    EXPECT_EQ(manager().healthTitleText(),
        QStringLiteral("Adult sites aren't being blocked right now. The website filter isn't running right now."));
    // The button follows the cause: a stopped service is offered a start, not a switch-on that
    // would need the missing daemon.
    EXPECT_EQ(manager().healthButtonTitle(), QStringLiteral("Start the filter service"));
    EXPECT_TRUE(manager().isServiceStopped());
}

TEST_F(MacContentFilterManagerTest, TheDaemonsOwnStatusDecidesHoweverItWasStarted)
{
    // Started by hand: the service manager knows nothing of it, and this
    // computer could not even install the service.
    m_daemon->running = {};
    m_services.isEnabledExit = 1;
    m_services.isActiveExit = 3;
    // The first flag says that there is no service manager, the second and third that a prompt and
    // the firewall tools are there.
    SystemExtensionManager::shared().setHostForTesting(SystemExtensionManager::Host { false, true, true, false });
    setSavedConfiguration(true, QStringLiteral("a.example\n"));
    awaitVoid(manager().refreshState());
    // An answer from the daemon itself outweighs both the exit codes and the host's missing
    // service manager.
    EXPECT_TRUE(manager().isFilterActive());
    EXPECT_TRUE(manager().health() == webblock::MacFilterHealth::of(Kind::working));

    // On, but deciding nothing: not working, whatever else is right.
    m_daemon->filtering = "0";
    // The configuration is still on and the daemon still answers; the filtering status alone takes
    // the active state away.
    awaitVoid(manager().refreshState());
    EXPECT_FALSE(manager().isFilterActive());
    EXPECT_EQ(manager().healthTitleText(),
        QStringLiteral("Adult sites aren't being blocked right now. The website filter is switched on but isn't "
                       "checking connections."));

    // Gone: the computer's lack is the reason, not "the service is off".
    m_daemon.reset();
    awaitVoid(manager().refreshState());
    // With nobody left to ask, the host decides, and its lack comes before the disabled service,
    // which can't be enabled here anyway.
    EXPECT_EQ(manager().health().kind(), Kind::unavailable);
    EXPECT_EQ(manager().healthTitleText(),
        MacContentFilterManager::blockerText(MacContentFilterManager::InstallBlocker::noServiceManager));
}

TEST_F(MacContentFilterManagerTest, AComputerThatCannotRunTheServiceIsNamedAndNeverPrompts)
{
    using Blocker = MacContentFilterManager::InstallBlocker;
    using Host = SystemExtensionManager::Host;
    // Host flags in order: service manager, a way to ask for a password, firewall tools, running
    // as root. They are judged in that order: { true, false, false, true } passes the second
    // because root needs no prompt, and stops at the missing tools. The build-folder row has a
    // host that lacks nothing, so the location is the blocker.
    const struct {
        Host host;
        MacContentFilterManager::Location location;
        Blocker blocker;
    } cases[] = {
        { { false, false, false, false }, { false, true }, Blocker::noServiceManager },
        { { true, false, false, false }, { false, true }, Blocker::noAuthority },
        // Root asks nobody for a password.
        { { true, false, false, true }, { false, true }, Blocker::noFirewallTools },
        { { true, true, true, false }, { true, false }, Blocker::buildFolder },
        { { true, false, true, true }, { false, true }, Blocker::none },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.blocker));
        // The daemon has to be gone, because a running one would decide by its own status whatever
        // the host lacks.
        m_daemon.reset();
        m_services.isEnabledExit = 1;
        m_services.isActiveExit = 3;
        SystemExtensionManager::shared().setHostForTesting(c.host);
        manager().setLocationForTesting(c.location);
        m_services.pkexecRuns = 0;
        EXPECT_EQ(manager().installBlocker(), c.blocker);
        // Going on without the filter is offered exactly when something blocks the installation.
        EXPECT_EQ(manager().canContinueWithoutFilter(), c.blocker != Blocker::none);
        // Without a blocker requestInstall would go on to the prompt, and the build folder has its
        // own sentence, checked in InstallIsRefusedOnADevelopmentRunOrOutsideAnInstalledCopy.
        if (c.blocker == Blocker::none || c.blocker == Blocker::buildFolder)
            continue;
        EXPECT_FALSE(await(manager().requestInstall(false)));
        // The refusal comes before pkexec is run, so nobody is asked for a password that couldn't
        // help.
        EXPECT_EQ(m_services.pkexecRuns, 0);
        EXPECT_EQ(manager().lastErrorDetail(), MacContentFilterManager::blockerText(c.blocker));
        awaitVoid(manager().refreshState());
        EXPECT_EQ(manager().health().kind(), Kind::unavailable);
        EXPECT_FALSE(manager().isFilterActive());
    }
}

TEST_F(MacContentFilterManagerTest, NoAgentFoundByThePromptBecomesTheCauseWithPkexecsWords)
{
    m_services.isEnabledExit = 1;
    m_services.isActiveExit = 3;
    // Answers each command itself: everything but pkexec ends with code 3, so the service reads as
    // neither enabled nor running.
    SystemExtensionManager::shared().setRunner([](const QString& program, const QStringList&) {
        SystemExtensionManager::CommandResult r { true, 3, {}, {}, {} };
        if (program.endsWith(QLatin1String("/pkexec"))) {
            // Code 127 alone reads as a missing approval, as FailedInstallSetsGateAndTextByCause
            // shows. The words on standard error are what turn it into "no way to ask".
            r.exitCode = 127;
            r.standardError = "Error executing command as another user: No authentication agent found.";
        }
        return r;
    });
    EXPECT_FALSE(await(manager().requestInstall(false)));
    // What the prompt revealed is remembered, so the blocker is now named without another attempt.
    EXPECT_EQ(manager().installBlocker(), MacContentFilterManager::InstallBlocker::noAuthority);
    // The manager's own sentence comes first; pkexec's words follow on a new line with the
    // program's name in front.
    EXPECT_EQ(manager().lastErrorDetail(),
        MacContentFilterManager::blockerText(MacContentFilterManager::InstallBlocker::noAuthority)
            + QStringLiteral("\npkexec: Error executing command as another user: No authentication agent found."));
}

TEST_F(MacContentFilterManagerTest, ContinuingWithoutTheFilterHoldsOnlyWhileItsCauseDoes)
{
    // Service manager and prompt are there, the firewall tools are not: the blocker is
    // noFirewallTools.
    SystemExtensionManager::shared().setHostForTesting(SystemExtensionManager::Host { true, true, false, false });
    // Records which cause the user went past, not just that the step was skipped; a different
    // cause later is therefore not covered.
    manager().continueWithoutFilter();
    EXPECT_TRUE(manager().isSetupDeferred());
    EXPECT_TRUE(manager().hasContinuedWithoutFilter());
    // Another cause is news to the user: the step comes back for it.
    SystemExtensionManager::shared().setHostForTesting(SystemExtensionManager::Host { false, true, true, false });
    EXPECT_FALSE(manager().isSetupDeferred());
    EXPECT_FALSE(manager().hasContinuedWithoutFilter());

    manager().continueWithoutFilter();
    // A default Host has nothing in the way, so the cause that was just accepted is gone.
    SystemExtensionManager::shared().setHostForTesting(SystemExtensionManager::Host {});
    EXPECT_FALSE(manager().isSetupDeferred());
    // The record in the defaults goes as well and is not merely disregarded.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(MacContentFilterManager::kSetupDeferredKey), QString());

    // Nothing in the way: there is nothing to continue past.
    manager().continueWithoutFilter();
    EXPECT_FALSE(manager().hasContinuedWithoutFilter());
}

TEST_F(MacContentFilterManagerTest, AgentRunsTheInitialSyncButNoObserversOrMonitor)
{
    // Checked for the window process first, so that the two negative checks below show a
    // difference made by the argument.
    EXPECT_TRUE(manager().isHealthMonitorRunning());
    EXPECT_TRUE(manager().hasObservers());

    // This argument makes the process the agent when the manager starts over.
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel"), QStringLiteral("--quorvanel-enforcer") });
    setEngineDomains({ QStringLiteral("agent.example") });
    setSavedConfiguration(true, QStringLiteral("old.example\n"));
    // Removed so that the file found after the reload must have been written by the agent's own
    // sync.
    QFile::remove(manager().domainFilePath());
    reloadManagers();
    EXPECT_FALSE(manager().isHealthMonitorRunning());
    EXPECT_FALSE(manager().hasObservers());
    EXPECT_EQ(readAll(manager().domainFilePath()), QByteArray("agent.example\n"));
    // The saved configuration carries no hold, so old.example is replaced and not kept beside the
    // new name.
    EXPECT_EQ(m_daemon->configuration->domains, QStringLiteral("agent.example\n"));
    // syncOnLaunch is the window's alone.
    setAdultProtection(true);
    // With protection on, the window would have a list to push here. Zero loads therefore show
    // that the call returned before it asked the daemon.
    m_daemon->loads = 0;
    awaitVoid(manager().syncOnLaunch());
    EXPECT_EQ(m_daemon->loads, 0);
}

TEST_F(MacContentFilterManagerTest, MonitorLooksOnlyWhileProtectionIsOnOrTheFilterIsInactive)
{
    EXPECT_EQ(manager().healthMonitorIntervalMs(), 3000);
    setSavedConfiguration(true, QStringLiteral("x.example\n"));
    awaitVoid(manager().refreshState());
    ASSERT_TRUE(manager().isFilterActive());
    m_daemon->loads = 0;
    // The pass is called directly, so the test needn't wait for the timer to come round.
    awaitVoid(manager().healthMonitorPass());
    // With protection off and the filter working, a pass leaves the daemon alone.
    EXPECT_EQ(m_daemon->loads, 0);

    setAdultProtection(true);
    awaitVoid(manager().healthMonitorPass());
    // At least one, not exactly one: the rule is that the pass looks, not how many loads a look
    // takes.
    EXPECT_GE(m_daemon->loads, 1);

    // Inactive: looked at even without protection.
    setAdultProtection(false);
    m_services.isActiveExit = 3;
    awaitVoid(manager().refreshState());
    ASSERT_FALSE(manager().isFilterActive());
    m_daemon->loads = 0;
    awaitVoid(manager().healthMonitorPass());
    EXPECT_GE(m_daemon->loads, 1);
}

// ---- pushing the list ----------------------------------------------------------------

TEST_F(MacContentFilterManagerTest, PushNeverTurnsADisabledFilterOn)
{
    // First without a configuration, then with one that is switched off. The order matters for the
    // last check, which reads the configuration that the second round stored.
    for (const bool haveConfig : { false, true }) {
        if (haveConfig)
            setSavedConfiguration(false, QString());
        // The push is forced, and even that doesn't get past a filter that isn't on.
        awaitVoid(manager().pushDomainList(QStringLiteral("a.example\n"), true));
        EXPECT_TRUE(m_daemon->saves.isEmpty());
    }
    EXPECT_FALSE(m_daemon->configuration->enabled);
}

TEST_F(MacContentFilterManagerTest, PushSavesOnlyAChangedListOrWhenForcedInOneSaveThatKeepsTheFilterOn)
{
    setSavedConfiguration(true, QStringLiteral("a.example\n"));
    awaitVoid(manager().pushDomainList(QStringLiteral("a.example\n"), false));
    EXPECT_TRUE(m_daemon->saves.isEmpty());
    // The list counts as pushed although nothing was saved, because the daemon already had it.
    EXPECT_EQ(manager().lastPushedDomains(), QStringLiteral("a.example\n"));

    awaitVoid(manager().pushDomainList(QStringLiteral("b.example\n"), false));
    // One save replaces the list while the filter stays on. Switching off and on again would show
    // as two saves and leave a gap without blocking.
    ASSERT_EQ(m_daemon->saves.size(), 1) << "the filter is never switched off on the way";
    EXPECT_TRUE(m_daemon->saves.at(0).enabled);
    EXPECT_EQ(m_daemon->saves.at(0).domains, QStringLiteral("b.example\n"));

    m_daemon->saves.clear();
    // The daemon has this list since the push before, so being forced is the sole reason for this
    // save.
    awaitVoid(manager().pushDomainList(QStringLiteral("b.example\n"), true));
    ASSERT_EQ(m_daemon->saves.size(), 1);
    EXPECT_TRUE(m_daemon->saves.at(0).enabled);
}

TEST_F(MacContentFilterManagerTest, EverySaveCarriesTheMomentTheListMayShrinkByTheEngineRules)
{
    // Holds count in seconds since 1970 with fractions, while QDateTime counts in milliseconds.
    const auto seconds = [](const QDateTime& t) { return t.toMSecsSinceEpoch() / 1000.0; };
    const QDateTime now = platform::Clock::now();
    EXPECT_EQ(MacContentFilterManager::currentHold().listUntil, 0) << "nothing blocked: the list may shrink now";

    setEngineDomains({ QStringLiteral("x.example") }); // a quick block of an hour
    platform::FilterHold hold = MacContentFilterManager::currentHold();
    EXPECT_NEAR(hold.listUntil, seconds(now.addSecs(3600)), 5);
    // Zero rolling seconds mark a fixed end, which doesn't move along with the clock.
    EXPECT_EQ(hold.listRollingSeconds, 0);

    // Blocking that runs until it is turned off: a cooldown from now, which
    // the app hands over again before half of it has passed.
    platform::UserDefaults::standard().setData(MacProtectionEngine::kQuickSessionsKey, QByteArray());
    MacProtectionEngine::shared().restoreFromDefaults();
    MacBlocklistManager::shared().updateCustomDomains(QStringLiteral("mine.example"));
    // turnOnAppBlocking() returns no value when it succeeds.
    ASSERT_EQ(MacProtectionEngine::shared().turnOnAppBlocking(), std::nullopt);
    hold = MacContentFilterManager::currentHold();
    const int cooldown = MacFocusSessionSettings::shared().appBlockingCooldownSeconds();
    EXPECT_NEAR(hold.listUntil, seconds(platform::Clock::now()) + cooldown, 5);
    // A nonzero value marks a hold that moves along with the clock and gives its length.
    EXPECT_EQ(hold.listRollingSeconds, cooldown);
    // The daemon holds it already: nothing is saved, and the next look is
    // armed for when half the cooldown has passed.
    const QString text = writtenText();
    setSavedConfiguration(true, text);
    // Set after setSavedConfiguration(), which would wipe it. With the same text and the same hold
    // the push has nothing to save.
    m_daemon->configuration->hold = hold;
    m_daemon->saves.clear();
    awaitVoid(manager().pushDomainList(text, false));
    EXPECT_TRUE(m_daemon->saves.isEmpty());
    ASSERT_TRUE(manager().isHoldRefreshPending());
    // Half the cooldown in milliseconds is the seconds times 500: a cooldown of 600 s gives 300000
    // ms. The 10 s of slack allow for the time that has passed since the hold was computed.
    EXPECT_NEAR(manager().holdRefreshRemainingMs(), cooldown * 500, 10000);

    platform::FilterHold saved = hold;
    // A rolling hold is current while the saved end lags by less than half its length. With a
    // cooldown of 600 s a lag of 150 s is still fine, and the 450 s tried next are too much.
    saved.listUntil = hold.listUntil - cooldown / 4.0;
    EXPECT_TRUE(MacContentFilterManager::holdIsCurrent(saved, hold));
    saved.listUntil = hold.listUntil - cooldown * 0.75;
    EXPECT_FALSE(MacContentFilterManager::holdIsCurrent(saved, hold));
    // A fixed end is handed over as soon as it moves later; one the daemon
    // already holds longer stands.
    hold.listRollingSeconds = 0;
    saved.listUntil = hold.listUntil - 1;
    EXPECT_FALSE(MacContentFilterManager::holdIsCurrent(saved, hold));
    saved.listUntil = hold.listUntil + 60;
    EXPECT_TRUE(MacContentFilterManager::holdIsCurrent(saved, hold));

    // Strict mode's end, when it is the latest.
    MacProtectionEngine::shared().enableStrictMode(3);
    // App blocking still runs, but its rolling end lies before the end of strict mode, and the
    // later of the two counts.
    EXPECT_NEAR(MacContentFilterManager::currentHold().listUntil,
        seconds(*MacProtectionEngine::shared().strictModeEndDate()), 0.001);
}

TEST_F(MacContentFilterManagerTest, WhileTheDaemonHoldsTheListAPushKeepsItsNamesUntilTheHoldEnds)
{
    const double now = platform::Clock::now().toMSecsSinceEpoch() / 1000.0;
    setSavedConfiguration(true, QStringLiteral("a.example\nb.example\n"));
    // The hold in the daemon's saved configuration is what counts here; the test itself starts no
    // block.
    m_daemon->configuration->hold.listUntil = now + 60;
    awaitVoid(manager().pushDomainList(QStringLiteral("b.example\nc.example\n"), false));
    ASSERT_EQ(m_daemon->saves.size(), 1);
    // The held a and b joined with the pushed b and c: a.example stays although the push no longer
    // names it, and b.example appears once.
    EXPECT_EQ(m_daemon->saves.at(0).domains, QStringLiteral("a.example\nb.example\nc.example\n"));
    // Remembers the list that was asked for, not the longer one that was saved, so the wish to
    // drop a.example isn't lost.
    EXPECT_EQ(manager().lastPushedDomains(), QStringLiteral("b.example\nc.example\n"));
    // Handed over again once the daemon's hold has ended.
    ASSERT_TRUE(manager().isHoldRefreshPending());
    // The 60 s of the hold plus a second, so that the next push comes after its end and not right
    // on it.
    EXPECT_NEAR(manager().holdRefreshRemainingMs(), 61000, 3000);

    m_daemon->saves.clear();
    // The daemon has all three names since the last save. With its hold over for a second, the
    // same push now drops a.example, and no further look needs to be armed.
    m_daemon->configuration->hold.listUntil = now - 1;
    awaitVoid(manager().pushDomainList(QStringLiteral("b.example\nc.example\n"), false));
    ASSERT_EQ(m_daemon->saves.size(), 1);
    EXPECT_EQ(m_daemon->saves.at(0).domains, QStringLiteral("b.example\nc.example\n"));
    EXPECT_FALSE(manager().isHoldRefreshPending());

    // Should the daemon refuse all the same, the user reads the window's own sentence.
    const auto refused = webblock::ContentFilterError::fromDaemon(
        QStringLiteral("refused: no blocked website can be removed until 2026-12-20 10:00 UTC (an administrator's "
                       "authorization is needed)"));
    EXPECT_EQ(
        refused.description, QStringLiteral("You can't remove a website while blocking or strict mode is active."));
}

TEST_F(MacContentFilterManagerTest, WhileAHoldRunsEverySaveCarriesItAndNothingBouncesTheFilter)
{
    // Adult protection alone creates a hold here; neither strict mode nor a block is running.
    setAdultProtection(true);
    setSavedConfiguration(true, QStringLiteral("a.example\n"));
    awaitVoid(manager().pushDomainList(QStringLiteral("b.example\n"), false));
    ASSERT_EQ(m_daemon->saves.size(), 1) << "the daemon refuses a switch-off during a hold";
    const platform::FilterHold adult = m_daemon->saves.at(0).hold;
    EXPECT_TRUE(m_daemon->saves.at(0).enabled);
    EXPECT_TRUE(adult.adult);
    EXPECT_EQ(adult.adultUnlocksAt, 0);
    // Zero while strict mode is off; its end appears after enableStrictMode() below.
    EXPECT_EQ(adult.strictUntil, 0);
    // The held names come from the adult-site table and not from the pushed text, which has just
    // b.example.
    EXPECT_EQ(adult.heldNames.size(), webblock::AdultSiteDomains::all().size());
    EXPECT_TRUE(adult.heldNames.contains(webblock::AdultSiteDomains::all().first().toLower()));

    // The same list on the same terms is not saved again; new terms are.
    m_daemon->saves.clear();
    awaitVoid(manager().pushDomainList(QStringLiteral("b.example\n"), false));
    EXPECT_TRUE(m_daemon->saves.isEmpty());
    MacProtectionEngine::shared().enableStrictMode(3);
    awaitVoid(manager().pushDomainList(QStringLiteral("b.example\n"), true));
    ASSERT_EQ(m_daemon->saves.size(), 1);
    const auto strictEnd = *MacProtectionEngine::shared().strictModeEndDate();
    // The engine's date and the hold have to agree to the millisecond, because this end is copied
    // and not computed from the current time.
    EXPECT_NEAR(m_daemon->saves.at(0).hold.strictUntil, strictEnd.toMSecsSinceEpoch() / 1000.0, 0.001);
}

TEST_F(MacContentFilterManagerTest, PushComparesWithWhatTheDaemonHoldsNotWithTheLastPush)
{
    setSavedConfiguration(true, QString());
    awaitVoid(manager().pushDomainList(QStringLiteral("mine.example\n"), false));
    ASSERT_EQ(m_daemon->configuration->domains, QStringLiteral("mine.example\n"));
    // The other process replaced the list meanwhile.
    setSavedConfiguration(true, QStringLiteral("theirs.example\n"));
    m_daemon->saves.clear();
    awaitVoid(manager().pushDomainList(QStringLiteral("mine.example\n"), false));
    EXPECT_EQ(m_daemon->configuration->domains, QStringLiteral("mine.example\n"));
    EXPECT_FALSE(m_daemon->saves.isEmpty());
}

TEST_F(MacContentFilterManagerTest, PushIsSkippedOutsideAnInstalledCopyOrWhileAnInstallRuns)
{
    setSavedConfiguration(true, QStringLiteral("a.example\n"));
    // Forced, and with a changed list, so the location is the one thing that can stop these
    // pushes. The part about a running install is checked in LateApprovalStillEnablesTheFilter.
    for (const auto location :
        { MacContentFilterManager::Location { true, true }, MacContentFilterManager::Location { false, false } }) {
        manager().setLocationForTesting(location);
        awaitVoid(manager().pushDomainList(QStringLiteral("b.example\n"), true));
    }
    // The push gives up before it even reads the daemon's configuration.
    EXPECT_EQ(m_daemon->loads, 0);
    EXPECT_EQ(m_daemon->configuration->domains, QStringLiteral("a.example\n"));
}

TEST_F(MacContentFilterManagerTest, FailedLoadDuringPushSavesNothing)
{
    setSavedConfiguration(true, QStringLiteral("a.example\n"));
    // Without the daemon's configuration the push can't tell whether the filter is on or which
    // names are held, so it has to leave everything as it is.
    m_daemon->failLoads = true;
    awaitVoid(manager().pushDomainList(QStringLiteral("b.example\n"), false));
    EXPECT_TRUE(m_daemon->saves.isEmpty());
    // The list isn't remembered as pushed, since it never reached the daemon.
    EXPECT_FALSE(manager().lastPushedDomains().has_value());
}

// ---- turning the filter on -----------------------------------------------------------

TEST_F(MacContentFilterManagerTest, EnableSavesWithoutBounceWhenNotRunningAndWritesTheFile)
{
    setEngineDomains({ QStringLiteral("x.example") });
    EXPECT_TRUE(await(manager().enableFilter()));
    // One save switches the filter on and brings the list with it, so it never runs with an older
    // list in between.
    ASSERT_EQ(m_daemon->saves.size(), 1);
    EXPECT_TRUE(m_daemon->saves.first().enabled);
    EXPECT_EQ(m_daemon->saves.first().domains, QStringLiteral("x.example\n"));
    EXPECT_EQ(readAll(manager().domainFilePath()), QByteArray("x.example\n"));
    EXPECT_EQ(manager().gate(), MacFilterGate::active);
    EXPECT_FALSE(manager().isWorking());
    // A present-day time in seconds since 1970 passes this bound; a field left at zero would not.
    EXPECT_GT(m_daemon->configuration->updatedAt, 1.7e9);
}

// A refresh that read the configuration before the save is still running
// when enabling asks for the state: enabling must not report a failure.
TEST_F(MacContentFilterManagerTest, EnableWaitsForARefreshAlreadyRunning)
{
    setEngineDomains({ QStringLiteral("x.example") });
    // Slows the service probe so that the refresh is still under way when enabling starts.
    m_services.probeDelayMs = 300;
    // The coroutine starts running with the call and goes on as far as its first wait; the task is
    // kept so that it can be awaited below.
    auto running = manager().refreshState();
    EXPECT_TRUE(await(manager().enableFilter()));
    EXPECT_TRUE(manager().isFilterActive());
    // The old refresh must end inside the test. Its late result is the point of the next check:
    // what it read before the save must not overwrite the active state.
    awaitVoid(std::move(running));
    EXPECT_TRUE(manager().isFilterActive());
}

TEST_F(MacContentFilterManagerTest, EmptyListIsSavedAsAnEmptyDomainsEntry)
{
    EXPECT_TRUE(await(manager().turnFilterOn()));
    ASSERT_TRUE(m_daemon->configuration.has_value());
    EXPECT_TRUE(m_daemon->configuration->enabled);
    // An empty list still switches the filter on and is saved as an empty text, not as a missing
    // configuration.
    EXPECT_EQ(m_daemon->configuration->domains, QString());
}

TEST_F(MacContentFilterManagerTest, SaveThatOutlastsTheLimitFailsEnableWithTimedOut)
{
    // Far below the 5000 ms that SetUp gives the filter manager, so this limit runs out first.
    manager().setSaveTimeoutMs(300);
    m_daemon->hangOnSave = true;
    setAdultProtection(true);
    // Left running on purpose: the calls below have to come while its save is still unanswered.
    auto enabling = manager().enableFilter();
    // Meanwhile an installation is refused at once and a second enable only reports.
    EXPECT_FALSE(await(manager().requestInstall(false)));
    EXPECT_EQ(m_services.pkexecRuns, 0);
    // Doesn't start a save of its own; it answers whether the filter is active, which it isn't
    // yet.
    EXPECT_FALSE(await(manager().enableFilter()));
    // Now the first enable is waited for, and it fails once its 300 ms are over.
    EXPECT_FALSE(await(std::move(enabling)));
    EXPECT_FALSE(manager().isFilterActive());
    EXPECT_EQ(manager().gate(), MacFilterGate::failed);
    // Enabling only talks to the daemon: no password prompt is promised.
    EXPECT_EQ(manager().lastErrorDetail(),
        QStringLiteral("The website filter didn't turn on (Timed out waiting for the website filter). Try again."));
    EXPECT_FALSE(manager().isWorking());
    EXPECT_EQ(ContentFilterError::timedOut().logLine(QStringLiteral("NEFilterManager enable")),
        QStringLiteral(
            "NEFilterManager enable domain=com.quorvanel.filter code=-11 Timed out waiting for the website filter"));
}

TEST_F(MacContentFilterManagerTest, TurnFilterOnRefusesOutsideAnInstalledCopy)
{
    manager().setLocationForTesting(MacContentFilterManager::Location { false, false });
    EXPECT_FALSE(await(manager().turnFilterOn()));
    // Refused before anything is sent to the daemon.
    EXPECT_TRUE(m_daemon->saves.isEmpty());
}

// Every "turn the filter on" runs the one repair the filter needs, as it
// stands when pressed: switching on a running daemon (no prompt), starting
// a stopped service or installing a disabled one through the prompt; the
// message says what happened, in systemd's words where it refused.
TEST_F(MacContentFilterManagerTest, TurnFilterOnRunsTheRepairItNeedsWithStandInSystemctlPkexecAndSocket)
{
    using Repair = MacContentFilterManager::Repair;
    const QString unitName = QString::fromLatin1(SystemExtensionManager::kServiceName);
    const QByteArray systemdSaid = "Job for quorvanel-content-filter.service failed because the control process "
                                   "exited with error code.";
    const QString started = QStringLiteral("The website filter's service started, and website blocking works again.");
    const QString stillStopped = QStringLiteral("The password prompt was closed, so the website filter's service is "
                                                "still stopped. Click Start the filter service to try again.");
    // The inputs come first: the systemctl answers, whether the saved configuration is on, and how
    // pkexec ends. The rest is what has to follow from them.
    struct Case {
        const char* name;
        int enabledExit, activeExit;
        bool savedOn;
        int pkexecExit;
        QByteArray pkexecSaid;
        Repair repair;
        QStringList command; // what pkexec ran as root; empty: no prompt
        bool active;
        QString message;
    };
    const Case cases[] = {
        { "daemon running, filter off", 0, 0, false, 0, {}, Repair::turnOn, {}, true,
            QStringLiteral("The website filter is on again.") },
        { "service stopped, started", 0, 3, true, 0, {}, Repair::startService,
            { QStringLiteral("systemctl"), QStringLiteral("start"), unitName }, true, started },
        // systemd gave up after its restarts; its saved configuration was off.
        { "service stopped, started, saved off", 0, 3, false, 0, {}, Repair::startService,
            { QStringLiteral("systemctl"), QStringLiteral("start"), unitName }, true, started },
        { "service stopped, prompt closed", 0, 3, true, 126, {}, Repair::startService,
            { QStringLiteral("systemctl"), QStringLiteral("start"), unitName }, false, stillStopped },
        { "service stopped, systemd refuses", 0, 3, true, 1, systemdSaid, Repair::startService,
            { QStringLiteral("systemctl"), QStringLiteral("start"), unitName }, false,
            QStringLiteral("The website filter's service didn't start.\nsystemctl: ")
                + QString::fromLatin1(systemdSaid) },
        { "service disabled, installed", 1, 3, false, 0, {}, Repair::installService,
            { QStringLiteral("systemctl"), QStringLiteral("enable"), QStringLiteral("--now"),
                QFileInfo(m_unit).canonicalFilePath() },
            true, QStringLiteral("The website filter's service is on, and website blocking works.") },
        { "service disabled, prompt closed", 1, 3, false, 126, {}, Repair::installService,
            { QStringLiteral("systemctl"), QStringLiteral("enable"), QStringLiteral("--now"),
                QFileInfo(m_unit).canonicalFilePath() },
            false, webblock::installErrorMessage(SystemExtensionManager::RequestCanceled) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All answers are set again for each case, so that none inherits how the case before it
        // ended.
        m_services.isEnabledExit = c.enabledExit;
        m_services.isActiveExit = c.activeExit;
        m_services.pkexecExit = c.pkexecExit;
        m_services.pkexecStandardError = c.pkexecSaid;
        setSavedConfiguration(c.savedOn, QString());
        // Must follow the new answers: the manager's start looks at the service and the
        // configuration, and repair() builds on what it found.
        reloadManagers();
        // Comes after the reload, so that anything the start-up sync ran isn't counted as a prompt
        // of the repair.
        m_services.forgetPrompts();
        // If the wrong repair is offered, the checks below say nothing about this case, so the
        // test stops here.
        ASSERT_EQ(manager().repair(), c.repair);

        EXPECT_EQ(await(manager().turnFilterOn()), c.active);
        EXPECT_EQ(manager().isFilterActive(), c.active);
        EXPECT_EQ(m_services.pkexecCommand(), c.command);
        // An empty command stands for a repair that needs no administrator, and then pkexec must
        // not run at all.
        EXPECT_EQ(m_services.pkexecRuns, c.command.isEmpty() ? 0 : 1);
        EXPECT_EQ(manager().repairMessage(), c.message);
        EXPECT_FALSE(manager().isWorking());
        // Starting the service isn't enough: in the "saved off" case the configuration has to be
        // switched on as well before website blocking works.
        if (c.active)
            EXPECT_TRUE(m_daemon->configuration && m_daemon->configuration->enabled);
        else
            EXPECT_EQ(manager().repair(), c.repair) << "the same repair is still offered";
    }
}

// ---- installation -----------------------------------------------------------------------

TEST_F(MacContentFilterManagerTest, CompletedInstallTurnsTheFilterOn)
{
    m_services.isEnabledExit = 1; // not installed yet
    m_services.isActiveExit = 3;
    EXPECT_TRUE(await(manager().requestInstall(false)));
    EXPECT_EQ(m_services.pkexecRuns, 1);
    // The daemon begins without a configuration that is on, so the install itself went on to
    // enable the filter, without a second call by the test.
    EXPECT_TRUE(m_daemon->configuration && m_daemon->configuration->enabled);
    EXPECT_EQ(manager().gate(), MacFilterGate::active);
    EXPECT_FALSE(manager().isWorking());
}

TEST_F(MacContentFilterManagerTest, FailedInstallSetsGateAndTextByCause)
{
    // The state of the unit file that would be handed to root.
    enum class Unit { present, missing, userWritable };
    struct Case {
        int pkexecExit;
        Unit unit;
        MacFilterGate gate;
        QString text;
    };
    const QString notInside = QStringLiteral(
        "The website filter isn't installed with this copy of Quorvanel. Reinstall Quorvanel, then try again.");
    const Case cases[] = {
        // pkexec: 126 is a dismissed prompt, 127 no authorisation.
        { 126, Unit::present, MacFilterGate::failed,
            QStringLiteral("The password prompt was closed. Try again and enter an administrator password.") },
        { 127, Unit::present, MacFilterGate::needsApproval,
            QStringLiteral("The website filter needs an administrator's approval. Try again and enter an "
                           "administrator password when the system asks.") },
        { 1, Unit::present, MacFilterGate::failed,
            QStringLiteral("The system couldn't install the website filter. Try again, and enter an administrator "
                           "password when the system asks.") },
        { 0, Unit::missing, MacFilterGate::failed, notInside },
        // A unit in a folder others may write is never handed to root.
        { 0, Unit::userWritable, MacFilterGate::failed, notInside },
    };
    for (const Case& c : cases) {
        // Starts each case without the gate and the error text that the previous failure left
        // behind.
        reloadManagers();
        m_services.pkexecExit = c.pkexecExit;
        m_services.pkexecRuns = 0;
        if (c.unit == Unit::missing)
            QFile::remove(m_unit);
        if (c.unit == Unit::userWritable) {
            QFile::setPermissions(m_unit,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup
                    | QFileDevice::ReadOther | QFileDevice::WriteOther);
            SystemExtensionManager::shared().setUnitCheck({});
        }
        // The argument asks for the permission sheet, and the sheet is still shown after the
        // failure so that the user can read the reason.
        EXPECT_FALSE(await(manager().requestInstall(true)));
        EXPECT_EQ(manager().gate(), c.gate) << c.pkexecExit;
        EXPECT_EQ(manager().lastErrorDetail(), c.text) << c.pkexecExit;
        // The unit is checked before the prompt: one that is refused never costs the user a
        // password.
        EXPECT_EQ(m_services.pkexecRuns, c.unit == Unit::present ? 1 : 0);
        EXPECT_TRUE(manager().showPermissionSheet());
        EXPECT_FALSE(manager().isWorking());
        EXPECT_FALSE(manager().isInstallRequestLive());
    }
}

TEST_F(MacContentFilterManagerTest, InstallIsRefusedOnADevelopmentRunOrOutsideAnInstalledCopy)
{
    manager().setLocationForTesting(MacContentFilterManager::Location { true, true });
    EXPECT_FALSE(await(manager().requestInstall(true)));
    EXPECT_EQ(manager().gate(), MacFilterGate::failed);
    EXPECT_EQ(manager().lastErrorDetail(),
        QStringLiteral("This copy was started from a build folder, so the system will not install the filter. Open "
                       "the installed Quorvanel, then try again."));
    // The sheet was asked for but isn't shown, since no approval could help a copy in a build
    // folder. The second location below does show it.
    EXPECT_FALSE(manager().showPermissionSheet());

    manager().setLocationForTesting(MacContentFilterManager::Location { false, false });
    EXPECT_FALSE(await(manager().requestInstall(true)));
    EXPECT_EQ(manager().gate(), MacFilterGate::needsProgramsFolder);
    EXPECT_EQ(manager().lastErrorDetail(),
        QStringLiteral("The filter is only installed for a copy of Quorvanel in your programs folder."));
    EXPECT_TRUE(manager().showPermissionSheet());
    // Covers both attempts: neither got as far as the prompt.
    EXPECT_EQ(m_services.pkexecRuns, 0);
}

TEST_F(MacContentFilterManagerTest, LateApprovalStillEnablesTheFilter)
{
    // The manager waits 100 ms and the prompt takes 800 ms, so requestInstall() returns while
    // pkexec is still running.
    manager().setApprovalWaitMs(100);
    m_services.pkexecDelayMs = 800;
    setSavedConfiguration(false, QString());
    EXPECT_FALSE(await(manager().requestInstall(false)));
    EXPECT_EQ(manager().gate(), MacFilterGate::needsApproval);
    // An open prompt isn't a failure, so the gate asks for approval without an error text.
    EXPECT_FALSE(manager().lastErrorDetail().has_value());
    ASSERT_TRUE(manager().isInstallRequestLive());

    // While the request is out, pushes wait and a new install only reports.
    awaitVoid(manager().pushDomainList(QStringLiteral("a.example\n"), true));
    EXPECT_TRUE(m_daemon->saves.isEmpty());
    EXPECT_FALSE(await(manager().requestInstall(false)));
    // Still the one prompt from the first request; the second request didn't open another.
    EXPECT_EQ(m_services.pkexecRuns, 1);

    // Nobody awaits the install any more. Once pkexec ends, the manager has to enable the filter
    // by itself.
    waitUntil([this] { return m_daemon->configuration->enabled && !manager().isWorking(); });
    EXPECT_TRUE(m_daemon->configuration->enabled);
    EXPECT_FALSE(manager().isInstallRequestLive());
    EXPECT_TRUE(manager().isFilterActive());
}

// ---- start-up synchronisation -----------------------------------------------------------

TEST_F(MacContentFilterManagerTest, SyncOnLaunchPushesOncePerRevision)
{
    setEngineDomains({ QStringLiteral("x.example") });
    // The daemon is given just the text that the manager would push, so a changed list can't be
    // the reason for the saves below.
    const QString text = MacContentFilterManager::domainText(manager().domainList());
    setSavedConfiguration(true, text);
    auto& defaults = platform::UserDefaults::standard();
    // Both lie below the current revision, 2. Each is brought straight to 2 with a single save,
    // not one save per step.
    for (const int revision : { 0, 1 }) {
        defaults.setInteger(MacContentFilterManager::kSessionBounceRevKey, revision);
        m_daemon->saves.clear();
        awaitVoid(manager().syncOnLaunch());
        EXPECT_EQ(m_daemon->saves.size(), 1) << "revision " << revision; // forced push
        EXPECT_EQ(defaults.integerForKey(MacContentFilterManager::kSessionBounceRevKey), 2);
    }
    m_daemon->saves.clear();
    // The stored revision is 2 now and the list is unchanged, so there is nothing to force.
    awaitVoid(manager().syncOnLaunch());
    EXPECT_TRUE(m_daemon->saves.isEmpty());
}

TEST_F(MacContentFilterManagerTest, SyncOnLaunchTurnsAStoppedFilterOnAndSkipsWhenNothingIsWanted)
{
    setSavedConfiguration(false, QString());
    awaitVoid(manager().syncOnLaunch()); // nothing wanted
    EXPECT_TRUE(m_daemon->saves.isEmpty());
    // The revision isn't marked as done when nothing was pushed, so the forced push is still due
    // once something is to be blocked.
    EXPECT_FALSE(platform::UserDefaults::standard().contains(MacContentFilterManager::kSessionBounceRevKey));

    setAdultProtection(true);
    awaitVoid(manager().syncOnLaunch());
    EXPECT_TRUE(m_daemon->configuration->enabled);
    // Each name ends with a line feed, so this counts the names: the 109 of the table and no
    // others.
    EXPECT_EQ(m_daemon->configuration->domains.count(u'\n'), 109);
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(MacContentFilterManager::kSessionBounceRevKey), 2);
    EXPECT_TRUE(manager().isFilterActive());
}

// The service enabled, its process stopped (by hand, or systemd gave up):
// the start-up sync starts it through the prompt instead of writing to a
// socket nobody listens on.
TEST_F(MacContentFilterManagerTest, SyncOnLaunchStartsAStoppedServiceWithStandInSystemctlAndPkexec)
{
    setAdultProtection(true);
    setSavedConfiguration(true, QString());
    m_services.isActiveExit = 3;
    // Lets the manager find the service stopped before the sync, which picks its repair from that.
    reloadManagers();
    m_services.forgetPrompts();
    awaitVoid(manager().syncOnLaunch());
    EXPECT_EQ(m_services.pkexecCommand(),
        QStringList({ QStringLiteral("systemctl"), QStringLiteral("start"),
            QString::fromLatin1(SystemExtensionManager::kServiceName) }));
    EXPECT_EQ(m_services.pkexecRuns, 1);
    EXPECT_TRUE(manager().isFilterActive());
    // Starting the service counts as the push for this revision, so the next launch won't force
    // another.
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(MacContentFilterManager::kSessionBounceRevKey), 2);
}

// ---- moving into the program folder ------------------------------------------------------

TEST_F(MacContentFilterManagerTest, BuildFolderCopyIsNeverCopiedIntoTheProgramFolder)
{
    // On a computer with an installed copy, moveToProgramsFolder() would open that copy for real.
    if (!MacContentFilterManager::installedCopy().isEmpty())
        GTEST_SKIP() << "the installed program would be started";
    manager().setLocationForTesting(MacContentFilterManager::Location { true, false });
    // The folder doesn't exist yet, so its absence afterwards shows that nothing was copied.
    manager().setProgramsFolder(home() + QStringLiteral("/bin"));
    bool exited = false;
    // Stands in for ending the process, which would take the test program with it.
    manager().setProcessExit([&exited] { exited = true; });
    manager().moveToProgramsFolder();
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/bin")));
    EXPECT_FALSE(exited);
    EXPECT_EQ(manager().lastErrorDetail(),
        MacContentFilterManager::blockerText(MacContentFilterManager::InstallBlocker::buildFolder));
    manager().setProgramsFolder(QString());
    // The function refers to a local variable, so the shared manager must let go of it before the
    // test returns.
    manager().setProcessExit({});
}

TEST_F(MacContentFilterManagerTest, MoveReplacesAnOlderCopyAndRelaunchesFromThere)
{
    // The trash lies below XDG_DATA_HOME. Pointing that into the isolated home keeps the user's
    // own trash untouched and lets the test look inside.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home() + QStringLiteral("/xdg")));
    const QString folder = home() + QStringLiteral("/bin");
    QDir().mkpath(folder);
    // The copy takes the file name of the running program, which here is the test executable.
    const QString copy = folder + u'/' + QFileInfo(platform::InstallLocation::ownExecutable()).fileName();
    QFile old(copy);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Ten bytes of known text, by which the old file can be recognised in the trash and told from
    // the new copy by size.
    old.write("older copy");
    old.close();
    manager().setProgramsFolder(folder);
    int exits = 0;
    manager().setProcessExit([&exits] { ++exits; });
    manager().moveToProgramsFolder();
    // Everything that outlives the test is put back before the first check; the exit function also
    // refers to the local counter.
    manager().setProcessExit({});
    manager().setProgramsFolder({});
    qunsetenv("XDG_DATA_HOME");

    EXPECT_EQ(exits, 1);
    EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(platform::InstallLocation::ownExecutable()).size());
    // The older copy went to the trash, not away.
    EXPECT_EQ(readAll(home() + QStringLiteral("/xdg/Trash/files/") + QFileInfo(copy).fileName()), "older copy");
    // The freedesktop trash keeps a .trashinfo file beside each item with the path it came from.
    // The test reads it as far as the home folder.
    EXPECT_TRUE(
        readAll(home() + QStringLiteral("/xdg/Trash/info/") + QFileInfo(copy).fileName() + QStringLiteral(".trashinfo"))
            .startsWith("[Trash Info]\nPath=" + QFile::encodeName(home())));
    // These two settings are left for the relaunched copy, which is a new process and learns of
    // the move from the defaults alone.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("mac.intro.completed")));
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("mac.resume.blockingSetup")));
    // The relaunch waits for this process to end; with the copy (this test
    // program) gone it has nothing to start then.
    QFile::remove(copy);
}

TEST_F(MacContentFilterManagerTest, FailedCopySetsTheGateAndTellsWhy)
{
    // A plain file where the parent folder should be, so that creating "bin" below it has to fail,
    // even for root.
    QFile notAFolder(home() + QStringLiteral("/file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    manager().setProgramsFolder(home() + QStringLiteral("/file/bin"));
    int exits = 0;
    manager().setProcessExit([&exits] { ++exits; });
    manager().moveToProgramsFolder();
    manager().setProcessExit({});
    manager().setProgramsFolder({});
    // When the copy fails this process must stay, since there is nothing to start in its place.
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(manager().gate(), MacFilterGate::failed);
    // Compared by its beginning, because the reason that follows is the system's and can differ.
    EXPECT_TRUE(manager().lastErrorDetail().value_or(QString()).startsWith(
        QStringLiteral("Couldn't copy Quorvanel into %1. ").arg(home() + QStringLiteral("/file/bin"))));
}

TEST_F(MacContentFilterManagerTest, RelaunchWaitsForTheOldProcessAndCopesWithQuotesInThePath)
{
    // The apostrophe, the quotes, the space and $HOME would each change the path if it were pasted
    // into a shell command without proper quoting.
    const QString folder = home() + QStringLiteral("/it's \"here\" $HOME");
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/quorvanel");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nps -o sid= -p $$ | tr -d ' ' > \"$0.sid\"\necho $$ > \"$0.pid\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess old;
    // Plays the old process for half a second; its process id is what the relaunch waits for.
    old.start(QStringLiteral("sleep"), { QStringLiteral("0.5") });
    ASSERT_TRUE(old.waitForStarted());
    ASSERT_TRUE(MacContentFilterManager::startRelaunch(program, old.processId()));
    // 300 ms lie within the 500 ms of the old process, so the program must not have started yet.
    settle(300);
    EXPECT_FALSE(QFile::exists(program + QStringLiteral(".pid"))) << "started before the old process ended";
    // Also collects the ended child. Until its parent does that, an ended process keeps its id and
    // can still look alive to someone waiting for it.
    old.waitForFinished();
    // Waits for content and not for existence, because the shell creates each file before it
    // writes the number.
    waitUntil([&] {
        return QFileInfo(program + QStringLiteral(".sid")).size() > 0
            && QFileInfo(program + QStringLiteral(".pid")).size() > 0;
    });
    // Started, in a session of its own, so it outlives ours.
    EXPECT_TRUE(QFile::exists(program + QStringLiteral(".pid")));
    // A session id other than this process's shows that the program was detached; in the same
    // session it could be ended together with it.
    EXPECT_NE(readAll(program + QStringLiteral(".sid")).trimmed(), QByteArray::number(qint64(::getsid(0))));
}

} // namespace
