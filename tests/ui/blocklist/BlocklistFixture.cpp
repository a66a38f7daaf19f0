/*
 * Gives the blocklist tests their own set of installed apps. SetUp points the two XDG data
 * variables below the fixture's home and TearDown writes the saved values back. Entries written by
 * a test reach the shared manager only through a later scan, so the order is write, scan, then
 * look up.
 */
#include "BlocklistFixture.h"

#include "engine/MacBlocklistManager.h"

#include <QDir>
#include <QFile>

#include <QCoroTask>

namespace {

// A one-colour square icon, so the icon provider has a real file to read.
const QByteArray kIconSvg
    = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48 48"><rect width="48" height="48" rx="10" fill="#4A7BD0"/></svg>)";

// A failed open returns from this helper only; the caller carries on with the test already marked
// as failed.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

} // namespace

void BlocklistFixture::SetUp()
{
    FocusFixture::SetUp();
    m_dataDirs = qgetenv("XDG_DATA_DIRS");
    m_dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", dataDir().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home() + QStringLiteral("/xdg-home")).toLocal8Bit());
    writeFile(dataDir() + QStringLiteral("/icons/hicolor/scalable/apps/fixture-icon.svg"), kIconSvg);
}

void BlocklistFixture::TearDown()
{
    // A variable that was unset comes back empty, which the XDG rules treat alike.
    qputenv("XDG_DATA_DIRS", m_dataDirs);
    qputenv("XDG_DATA_HOME", m_dataHome);
    FocusFixture::TearDown();
}

void BlocklistFixture::writeApp(const QString& id, const QString& name, const QString& extra) const
{
    writeFile(dataDir() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"),
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=/usr/bin/%2\nIcon=fixture-icon\n%3\n")
            .arg(name, id, extra)
            .toUtf8());
}

void BlocklistFixture::scan()
{
    // A scan still running (the manager's own first one reads the folders
    // the test started with) would publish after ours.
    auto& manager = MacBlocklistManager::shared();
    testsupport::waitUntil([&manager] { return !manager.isScanning(); }, 10000);
    QCoro::waitFor(manager.scanInstalledApps());
}

// Changes the environment only, so the manager's list stays as it was until the next scan.
void BlocklistFixture::useNoApps() const
{
    QDir().mkpath(home() + QStringLiteral("/no-apps"));
    qputenv("XDG_DATA_DIRS", (home() + QStringLiteral("/no-apps")).toLocal8Bit());
}

BlocklistApp BlocklistFixture::installed(const QString& id)
{
    for (const auto& app : MacBlocklistManager::shared().installedApps())
        if (app.id == id)
            return app;
    // Unlike ASSERT, this is allowed in a function that returns a value; the test goes on with a
    // default app.
    ADD_FAILURE() << "not installed: " << id.toStdString();
    return {};
}
