/*
 * Checks when a warning about a switched-off background blocker is given, and which text it
 * carries. The first two tests walk tables: they store the wanted flag in the user defaults, fill
 * an Inputs value with lambdas and booleans, and compare the returned optional string exactly. The
 * last test supplies no status and instead changes a real autostart entry step by step, so each of
 * its checks depends on the step before it.
 */
#include "enforcement/EnforcerOffWarning.h"

#include "platform/EnforcerProcess.h"
#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QFile>

using enforcement::EnforcerOffWarning;
using Status = platform::ServiceManagement::Status;

namespace {

// Selects the autostart backend through an environment variable, which belongs to the whole
// process and is therefore removed again after each test. The base class is set up first and torn
// down last, so the variable only exists while the isolated home does.
class EnforcerOffWarningTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        qputenv("QUORVANEL_SERVICE_BACKEND", "autostart");
    }
    void TearDown() override
    {
        qunsetenv("QUORVANEL_SERVICE_BACKEND");
        IsolatedHome::TearDown();
    }
};

// Expected when the entry exists but is switched off, while kOff below stands for an entry that is
// not registered or not found. Both are compared in full, so any change of wording in the product
// must be repeated here.
const QString kApproval = QStringLiteral(
    "Quorvanel's background blocker (the autostart entry com.trevanholt.Quorvanel.Enforcer.desktop) is switched "
    "off. If you quit Quorvanel, app blocks stop after a restart. Click Turn blocker on to allow it again.");
const QString kOff = QStringLiteral(
    "Quorvanel's background blocker (the autostart entry com.trevanholt.Quorvanel.Enforcer.desktop) is not set up "
    "to run. If you quit Quorvanel, app blocks stop. Click Turn blocker on to start it again.");

TEST_F(EnforcerOffWarningTest, WarnsOnlyWhenTheAgentWasWantedIsOffAndIsNeeded)
{
    // One of needs or active is enough to call for a warning: the "not found" row has only active
    // set and still expects kOff, while the row with both false expects none. An unwanted entry or
    // a development run silences the warning even when both are true.
    const struct {
        const char* name;
        bool wanted;
        bool development;
        Status status;
        bool needs;
        bool active;
        std::optional<QString> warning;
    } cases[] = {
        { "never registered", false, false, Status::NotRegistered, true, true, std::nullopt },
        { "development run", true, true, Status::NotRegistered, true, true, std::nullopt },
        { "enabled", true, false, Status::Enabled, true, true, std::nullopt },
        { "approval with a quick block", true, false, Status::RequiresApproval, true, false, kApproval },
        { "not registered with a schedule", true, false, Status::NotRegistered, true, false, kOff },
        { "not found while the engine blocks", true, false, Status::NotFound, false, true, kOff },
        { "off but nothing needs it", true, false, Status::NotRegistered, false, false, std::nullopt },
    };
    for (const auto& c : cases) {
        // The wanted flag is not part of Inputs but is read from the user defaults, so it has to
        // be stored before the call. Every row overwrites it, so nothing carries over from the
        // previous one.
        platform::UserDefaults::standard().setBool(QStringLiteral("mac.enforcer.loginItemWanted"), c.wanted);
        EnforcerOffWarning::Inputs inputs;
        inputs.status = [&] { return c.status; };
        inputs.developmentRun = c.development;
        inputs.needsEnforcerAgent = c.needs;
        inputs.shouldBeActive = c.active;
        EXPECT_EQ(EnforcerOffWarning::enforcerLoginItemWarning(inputs), c.warning) << c.name;
    }
}

// A start failure outranks the state of the entry: it is reported when the entry is enabled, off,
// or was never wanted. It is dropped once an agent is alive or when none is needed.
TEST_F(EnforcerOffWarningTest, AnAgentThatCouldNotStartIsNamedWithItsCauseWhileNoneRuns)
{
    const QString cause = QStringLiteral("cannot open /x/enforcer.lock: Read-only file system");
    const QString failed = QStringLiteral("Quorvanel's background blocker cannot start: %1. If you quit Quorvanel, app "
                                          "blocks stop. It tries again by itself once the cause is gone.")
                               .arg(cause);
    const struct {
        const char* name;
        bool wanted;
        Status status;
        bool failure;
        bool alive;
        bool needs;
        std::optional<QString> warning;
    } cases[] = {
        { "started by the window, entry never registered", false, Status::NotRegistered, true, false, true, failed },
        { "entry enabled", true, Status::Enabled, true, false, true, failed },
        { "entry off too: the failure is the news", true, Status::NotRegistered, true, false, true, failed },
        { "another agent runs after all", true, Status::Enabled, true, true, true, std::nullopt },
        { "nothing needs an agent", true, Status::Enabled, true, false, false, std::nullopt },
        { "no failure left", true, Status::Enabled, false, false, true, std::nullopt },
    };
    for (const auto& c : cases) {
        platform::UserDefaults::standard().setBool(QStringLiteral("mac.enforcer.loginItemWanted"), c.wanted);
        EnforcerOffWarning::Inputs inputs;
        inputs.status = [&] { return c.status; };
        // An empty optional means that no failure was left behind, which is different from a
        // failure with an empty cause.
        inputs.agentFailure = [&] { return c.failure ? std::optional(cause) : std::nullopt; };
        inputs.agentAlive = [&] { return c.alive; };
        inputs.needsEnforcerAgent = c.needs;
        EXPECT_EQ(EnforcerOffWarning::enforcerLoginItemWarning(inputs), c.warning) << c.name;
    }
    // What an agent leaves is read back as written, and gone once one starts.
    platform::EnforcerProcess::writeAgentFailure(cause);
    EXPECT_EQ(platform::EnforcerProcess::readAgentFailure(), cause);
    platform::EnforcerProcess::clearAgentFailure();
    EXPECT_EQ(platform::EnforcerProcess::readAgentFailure(), std::nullopt);
}

TEST_F(EnforcerOffWarningTest, ReadsTheRealEntryState)
{
    qputenv("QUORVANEL_SERVICE_BACKEND", "autostart");
    platform::EnforcerProcess::setExecutablePath(QStringLiteral("/usr/bin/quorvanel"));
    platform::UserDefaults::standard().setBool(QStringLiteral("mac.enforcer.loginItemWanted"), true);
    // With no status lambda given, the state comes from the entry itself. The same inputs are
    // reused below with changing results, so the state must be read anew on each call and not
    // kept.
    EnforcerOffWarning::Inputs inputs;
    inputs.needsEnforcerAgent = true;
    EXPECT_EQ(EnforcerOffWarning::enforcerLoginItemWarning(inputs), kOff);
    ASSERT_EQ(platform::ServiceManagement::registerAgent(), std::nullopt);
    EXPECT_EQ(EnforcerOffWarning::enforcerLoginItemWarning(inputs), std::nullopt);
    // Switched off in the session's startup settings, then back on by the card's button.
    QFile entry(platform::ServiceManagement::autostartDirectory() + u'/'
        + QLatin1String(platform::ServiceManagement::kAgentAutostartName));
    // Appending keeps the lines that registration wrote. In a desktop entry, Hidden=true makes the
    // session treat the entry as absent, and closing the file flushes the line before the next
    // check reads it.
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_EQ(EnforcerOffWarning::enforcerLoginItemWarning(inputs), kApproval);
    EXPECT_EQ(EnforcerOffWarning::turnBlockerOn(), std::nullopt);
    EXPECT_EQ(EnforcerOffWarning::enforcerLoginItemWarning(inputs), std::nullopt);
    // The program's own check: this test binary is a development run.
    platform::ServiceManagement::unregisterAgent();
    // The entry was removed just before, so the missing warning cannot be explained by an enabled
    // entry. This overload takes only two flags and finds out about the development run itself.
    EXPECT_EQ(EnforcerOffWarning::enforcerLoginItemWarning(true, true), std::nullopt);
    platform::EnforcerProcess::setExecutablePath(QString());
    qunsetenv("QUORVANEL_SERVICE_BACKEND");
}

} // namespace
