// The login entry through the XDG autostart folder, which is what a session
// without a systemd user manager (this test's) uses.
#include "platform/ServiceManagement.h"
#include "platform/EnforcerProcess.h"
#include "platform/InstallLocation.h"
#include "platform/ProcessInfo.h"
#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using platform::EnforcerProcess;
using platform::ServiceManagement;
using Status = platform::ServiceManagement::Status;

namespace {

// Covers the autostart way of registering the agent, where a desktop entry in the config folder is
// the whole registration. SetUp forces that backend through an environment variable and sets a
// made-up executable path; the tests then write or read the entry directly and check what
// ServiceManagement makes of it. Status depends on both the entry's content and the current
// executable path, so changing either one changes the answer. TearDown resets the variable, path
// and arguments, which belong to the process and would otherwise leak into other tests.
class ServiceManagementTest : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        qputenv("QUORVANEL_SERVICE_BACKEND", "autostart");
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        EnforcerProcess::setExecutablePath(QStringLiteral("/opt/Quorvanel App/bin/quorvanel"));
    }
    void TearDown() override
    {
        qunsetenv("QUORVANEL_SERVICE_BACKEND");
        EnforcerProcess::setExecutablePath(QString());
        platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel") });
        IsolatedHome::TearDown();
    }
    static QString entryPath()
    {
        return ServiceManagement::autostartDirectory() + QStringLiteral("/com.trevanholt.Quorvanel.Enforcer.desktop");
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so a missing entry fails a content check
        // rather than stopping the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& content)
    {
        // A fresh home may have no autostart folder yet, and opening a file for writing does not
        // create its parents.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A failed assertion leaves only this helper, not the calling test, and needs the function
        // to return void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

TEST_F(ServiceManagementTest, EntriesLiveUnderTheConfigFolderOfTheHome)
{
    EXPECT_EQ(ServiceManagement::backend(), ServiceManagement::Backend::Autostart);
    EXPECT_EQ(ServiceManagement::autostartDirectory(), home() + QStringLiteral("/config/autostart"));
    EXPECT_EQ(ServiceManagement::userUnitDirectory(), home() + QStringLiteral("/config/systemd/user"));
}

TEST_F(ServiceManagementTest, RegisteringWritesAnEnabledEntryThatStartsTheAgent)
{
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::NotRegistered);
    ASSERT_EQ(ServiceManagement::registerAgent(), std::nullopt);
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::Enabled);
    const QByteArray entry = read(entryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Quorvanel App/bin/quorvanel\" --quorvanel-enforcer\n"))
        << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nType=Application\n"));

    ASSERT_EQ(ServiceManagement::unregisterAgent(), std::nullopt);
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::NotRegistered);
}

TEST_F(ServiceManagementTest, EntryStatesMapOntoServiceStates)
{
    // Its Exec line matches the path set in SetUp, so rows built on it differ from an enabled
    // entry only by the line they add.
    const QByteArray ours
        = "[Desktop Entry]\nType=Application\nExec=\"/opt/Quorvanel App/bin/quorvanel\" --quorvanel-enforcer\n";
    // Two different keys can switch an entry off, and both must read as the user's decision. The
    // row with Hidden under [Other] shows that keys count only inside the [Desktop Entry] group.
    const struct {
        const char* name;
        QByteArray content; // empty: no file
        Status status;
    } cases[] = {
        { "missing", {}, Status::NotRegistered },
        { "ours", ours, Status::Enabled },
        { "hidden by the user", ours + "Hidden=true\n", Status::RequiresApproval },
        { "switched off in session settings", ours + "X-GNOME-Autostart-enabled=false\n", Status::RequiresApproval },
        { "another copy's", "[Desktop Entry]\nExec=\"/usr/bin/quorvanel\" --quorvanel-enforcer\n",
            Status::NotRegistered },
        { "key in another group",
            "[Other]\nHidden=true\n[Desktop Entry]\nExec=\"/opt/Quorvanel App/bin/quorvanel\" --quorvanel-enforcer\n",
            Status::Enabled },
        { "garbage", "\xff\xfe\x00garbage", Status::NotRegistered },
    };
    for (const auto& c : cases) {
        // Each row starts without a file, so the empty one really tests a missing entry and not
        // the leftovers of the row before.
        QFile::remove(entryPath());
        if (!c.content.isEmpty())
            write(entryPath(), c.content);
        EXPECT_EQ(ServiceManagement::agentStatus(), c.status) << c.name;
    }
    // With no path there is nothing an entry could start, so the status is NotFound rather than
    // NotRegistered, and registering returns an error.
    EnforcerProcess::setExecutablePath(QString());
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::NotFound) << "no executable to start";
    EXPECT_TRUE(ServiceManagement::registerAgent().has_value());
}

TEST_F(ServiceManagementTest, RegisteringNeverOverridesTheUsersChoiceButRewritesAStaleEntry)
{
    // The entry is both stale and hidden, which sets the two rules against each other: the hidden
    // mark wins and the file stays byte for byte the same.
    const QByteArray hidden = "[Desktop Entry]\nExec=\"/usr/bin/quorvanel\" --quorvanel-enforcer\nHidden=true\n";
    write(entryPath(), hidden);
    EXPECT_TRUE(ServiceManagement::registerAgent().has_value());
    EXPECT_EQ(read(entryPath()), hidden);

    // The same stale entry without the hidden mark is replaced, and the status turns to Enabled
    // because Exec now names the current path.
    write(entryPath(), "[Desktop Entry]\nExec=\"/usr/bin/quorvanel\" --quorvanel-enforcer\n");
    EXPECT_EQ(ServiceManagement::registerAgent(), std::nullopt);
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::Enabled);
}

TEST_F(ServiceManagementTest, ExecutablePathsAreQuotedForEachFormat)
{
    // No value means the format refuses the path. A percent sign is refused for desktop entries
    // but doubled for units, so /opt/100%/q becomes /opt/100%%/q there. For desktop entries a
    // dollar sign first becomes \$ and then \\$, while a single backslash grows to two and then
    // four. Units leave the dollar sign and backtick alone. A relative path, a line break and an
    // empty path are refused by both.
    const struct {
        QString path;
        std::optional<QString> desktop;
        std::optional<QString> unit;
    } cases[] = {
        { "/usr/bin/quorvanel", R"("/usr/bin/quorvanel" --quorvanel-enforcer)",
            R"("/usr/bin/quorvanel" --quorvanel-enforcer)" },
        { "/opt/My App/q", R"("/opt/My App/q" --quorvanel-enforcer)", R"("/opt/My App/q" --quorvanel-enforcer)" },
        { "/opt/100%/q", std::nullopt, R"("/opt/100%%/q" --quorvanel-enforcer)" },
        // Desktop: \" \$ \\ inside quotes, then every backslash doubled once more.
        { R"(/o/a"b$c\d`e)", R"("/o/a\\"b\\$c\\\\d\\`e" --quorvanel-enforcer)", std::nullopt },
        { "/opt/a$b`c;d", R"("/opt/a\\$b\\`c;d" --quorvanel-enforcer)", R"("/opt/a$b`c;d" --quorvanel-enforcer)" },
        { "relative/quorvanel", std::nullopt, std::nullopt },
        { "/opt/two\nlines", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceManagement::desktopExecLine(c.path), c.desktop) << c.path.toStdString();
        EXPECT_EQ(ServiceManagement::unitExecStart(c.path), c.unit) << c.path.toStdString();
    }
}

TEST_F(ServiceManagementTest, LoginItemRegistrationRecordsTheWishEvenWhenRefused)
{
    const QString key = QStringLiteral("mac.enforcer.loginItemWanted");
    ServiceManagement::registerLoginItem();
    EXPECT_EQ(ServiceManagement::agentStatus(), Status::Enabled);
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(key), true);

    // Removing the key first means the true read below can only come from the second call, the one
    // whose registration is refused by the hidden entry.
    platform::UserDefaults::standard().removeObject(key);
    const QByteArray hidden = "[Desktop Entry]\nExec=x\nHidden=true\n";
    write(entryPath(), hidden);
    ServiceManagement::registerLoginItem();
    EXPECT_EQ(read(entryPath()), hidden);
    EXPECT_EQ(platform::UserDefaults::standard().boolValue(key), true);
}

TEST_F(ServiceManagementTest, BuildTreeCopyRegistersNothingButRetiresTheWindowsOwnEntry)
{
    // This test binary lives in a build tree: a development run.
    EXPECT_TRUE(platform::InstallLocation::isDevelopmentRun());
    // The path from SetUp does not count as installed either, so neither it nor the running binary
    // qualifies for registration.
    EXPECT_FALSE(platform::InstallLocation::isInstalled(EnforcerProcess::executablePath()));
    EXPECT_EQ(platform::InstallLocation::ownExecutable(), QCoreApplication::applicationFilePath());

    // The window's entry has its own file name, without the Enforcer part, so removing it and
    // writing the agent's entry are checked separately.
    const QString windowEntry
        = ServiceManagement::autostartDirectory() + QStringLiteral("/com.trevanholt.Quorvanel.desktop");
    write(windowEntry, "[Desktop Entry]\nExec=quorvanel\n");
    EnforcerProcess::setExecutablePath(QString()); // no agent may be spawned from a test binary
    ServiceManagement::registerEnforcerAgent();
    EXPECT_FALSE(QFile::exists(windowEntry));
    EXPECT_FALSE(QFile::exists(entryPath()));
    // Unlike registerLoginItem, which records the wish even when refused, a development run leaves
    // no trace of one.
    EXPECT_FALSE(platform::UserDefaults::standard().contains(QStringLiteral("mac.enforcer.loginItemWanted")));

    // In the agent nothing happens at all.
    write(windowEntry, "[Desktop Entry]\nExec=quorvanel\n");
    // The role comes from these arguments. The window's entry was written again just before, so
    // its survival shows that the agent skips even the clean-up.
    platform::ProcessInfo::setArguments({ QStringLiteral("quorvanel"), QStringLiteral("--quorvanel-enforcer") });
    ServiceManagement::registerEnforcerAgent();
    EXPECT_TRUE(QFile::exists(windowEntry));
}

} // namespace
