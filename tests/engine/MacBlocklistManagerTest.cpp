/*
 * Drives the shared blocklist manager in a private home and checks what it holds in memory, what
 * it saves to the user defaults and what it announces. The manager outlives each test, so SetUp
 * has it load the fresh store before the engine restores. The scan tests steer it through
 * XDG_DATA_HOME and XDG_DATA_DIRS, fill those folders with writeDesktop and wait for the scan
 * coroutine with QCoro::waitFor. The announcement test needs a session bus and is skipped without
 * one.
 */
#include "engine/MacBlocklistManager.h"

#include "engine/MacProtectionEngine.h"
#include "engine/SettingsBroadcast.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/WaitingWork.h"

#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <QCoroTask>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::UserDefaults;

namespace {

class MacBlocklistManagerTest : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        // Drops whatever list an earlier test left in the shared manager.
        manager().load();
        MacProtectionEngine::shared().restoreFromDefaults();
    }
    static MacBlocklistManager& manager() { return MacBlocklistManager::shared(); }

    // Points the scan at two empty folders and lets every scan end, the
    // manager's own first one too: it starts with the event loop and may
    // still be reading, and were it to read the folders while a test fills
    // them, its partial answer would be published.
    static void scanEmptyFolders(const QTemporaryDir& home, const QTemporaryDir& system)
    {
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_DIRS", system.path().toLocal8Bit());
        QCoro::waitFor(manager().scanInstalledApps());
        // Lets a scan that was waiting for the event loop start, so that waitForDone has it to
        // wait for; the second call then delivers its result to the manager.
        QCoreApplication::processEvents();
        platform::waitingPool()->waitForDone();
        QCoreApplication::processEvents();
    }
    static std::optional<Blocklist> stored()
    {
        // Decodes the saved bytes without going through the manager, so memory and store can be
        // compared. Empty when nothing readable is saved.
        return Blocklist::decode(UserDefaults::standard().dataForKey(MacBlocklistManager::kStorageKey));
    }
};

TEST_F(MacBlocklistManagerTest, ExcludedAppsAreNeverBlocked)
{
    // One of these is a longer id that merely begins like a settings app's; it has to be refused
    // as well.
    for (const char* id : { "com.apple.finder", "com.trevanholt.Quorvanel", "com.apple.SystemSettings.extra",
             "org.gnome.Nautilus", "gnome-control-center" }) {
        manager().setBlocked({ id, "x", "/x" }, true);
        EXPECT_FALSE(manager().blocklist().blockedAppBundleIDs.contains(id)) << id;
    }
    // A refused app must not cause a save either.
    EXPECT_FALSE(UserDefaults::standard().contains(MacBlocklistManager::kStorageKey));
}

TEST_F(MacBlocklistManagerTest, BlockingKeepsOneCachedRecordPerDistinctValue)
{
    const BlocklistApp a { "org.mozilla.firefox", "Firefox", "/a.desktop" };
    manager().setBlocked(a, true);
    manager().setBlocked(a, true);
    EXPECT_EQ(manager().blocklist().blockedAppsCache.size(), 1);
    manager().setBlocked({ a.id, a.name, "/moved.desktop" }, true);
    // Records are told apart by their whole value, so the same id at a new path adds a second one.
    EXPECT_EQ(manager().blocklist().blockedAppsCache.size(), 2);
    manager().setBlocked(a, false);
    // Unblocking goes by id: both records leave, though only the first was passed in.
    EXPECT_TRUE(manager().blocklist().blockedAppsCache.isEmpty());
    EXPECT_TRUE(manager().blocklist().blockedAppBundleIDs.isEmpty());
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), manager().blocklist());
}

TEST_F(MacBlocklistManagerTest, CustomDomainsAreNormalised)
{
    const struct {
        const char* text;
        QSet<QString> expected;
    } cases[] = {
        { "Example.COM\n\n  https://www.News.org/path/x  \nhttp://", { "example.com", "news.org" } },
        { "www.www.site.io", { "www.site.io" } },
        { "HTTPS://WWW.shop.example:8443/cart", { "shop.example:8443" } },
        { "/just/a/path\nhttp://", {} },
        // Text pasted with CR LF line ends splits into its lines; junk that
        // cannot be a host name is not stored.
        { "a.com\r\nb.com\r\n", { "a.com", "b.com" } },
        { "not a host\nok.net", { "ok.net" } },
        // Lines with no host in them are refused rather than stored.
        { ".\na..b\n.lead.com\ntrail.com.\n://example.com\n-\n-bad.com\nbad-.com", {} },
        { "host.com:\nhost.com:0\nhost.com:65536\nhost.com:80x\nhost.com:+80\n:8080\nhost.com?q=1", {} },
        { "http://localhost:8080/x\n10.0.0.1\nxn--bcher-kva.example\nbücher.de\na-b.c0m\ncdn_1.example", //
            { "localhost:8080", "10.0.0.1", "xn--bcher-kva.example", "bücher.de", "a-b.c0m", "cdn_1.example" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacBlocklistManager::normalizedDomains(c.text), c.expected) << c.text;
}

TEST_F(MacBlocklistManagerTest, StrictModeOnlyAllowsAddingWebsites)
{
    manager().updateCustomDomains("a.com\nb.com");
    ASSERT_EQ(manager().blocklist().customDomains, (QSet<QString> { "a.com", "b.com" }));
    // From here on, a text that leaves out a stored domain must change nothing.
    MacProtectionEngine::shared().enableStrictMode(1);
    ASSERT_TRUE(MacProtectionEngine::shared().isStrictModeActive());
    // Would remove b.com, so the list stays as it was.
    manager().updateCustomDomains("a.com");
    EXPECT_EQ(manager().blocklist().customDomains, (QSet<QString> { "a.com", "b.com" }));
    // Contains both stored domains, so the new one is accepted.
    manager().updateCustomDomains("a.com\nb.com\nc.com");
    EXPECT_EQ(manager().blocklist().customDomains.size(), 3);
}

TEST_F(MacBlocklistManagerTest, AStoredEntryThatIsNoHostDoesNotBlockAddingUnderStrictMode)
{
    Blocklist b;
    // Not a valid host, so normalizing alone would drop it from any new text, and that would look
    // like a removal.
    b.customDomains = { "old junk" };
    UserDefaults::standard().setData(MacBlocklistManager::kStorageKey, b.encode());
    manager().load();
    MacProtectionEngine::shared().enableStrictMode(1);
    // The junk already stored is carried over, new.com is added, and the junk that was not stored
    // before is refused.
    manager().updateCustomDomains("old junk\nnew.com\nnew junk");
    EXPECT_EQ(manager().blocklist().customDomains, (QSet<QString> { "old junk", "new.com" }));
}

TEST_F(MacBlocklistManagerTest, LoadCleansAndOnlyPublishesChanges)
{
    Blocklist b;
    b.blockedAppBundleIDs = { "com.apple.finder", "steam" };
    b.blockedAppsCache = { { "com.apple.finder", "Finder", "/f" }, { "steam", "Steam", "/s" } };
    UserDefaults::standard().setData(MacBlocklistManager::kStorageKey, b.encode());
    QSignalSpy spy(&manager(), &MacBlocklistManager::blocklistChanged);
    manager().load();
    manager().load();
    // The first load turns the empty list into one with steam and signals; the second finds the
    // same list and stays silent.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(manager().blocklist().blockedAppBundleIDs, QSet<QString> { "steam" });
    // Load never writes; the stored copy keeps the entries until the next save.
    EXPECT_TRUE(stored()->blockedAppBundleIDs.contains("com.apple.finder"));
}

TEST_F(MacBlocklistManagerTest, UnreadableStoredBlocklistSurvivesTheNextSave)
{
    // Valid JSON, but with fields missing and a category this program does not know, so decoding
    // fails.
    UserDefaults::standard().setData(MacBlocklistManager::kStorageKey, R"({"blockedCategories":["Future"]})");
    manager().load();
    manager().setBlocked({ "steam", "Steam", "/s" }, true);
    // The original bytes must still be there, unchanged, under the key with .corrupt added, while
    // the main key holds the new readable list.
    EXPECT_EQ(UserDefaults::standard().dataForKey(MacBlocklistManager::kStorageKey + ".corrupt"),
        QByteArray(R"({"blockedCategories":["Future"]})"));
    EXPECT_TRUE(stored()->blockedAppBundleIDs.contains("steam"));
}

TEST_F(MacBlocklistManagerTest, FoldersAreSavedReplacedAndDeleted)
{
    BlocklistFolder f { QUuid::createUuid(), "Games", {} };
    // A folder without apps does not count as fully blocked.
    EXPECT_FALSE(manager().isFolderFullyBlocked(f));
    f.apps = { { "steam", "Steam", "/s" }, { "com.apple.finder", "Finder", "/f" } };
    manager().saveFolder(f);
    f.name = "Play";
    // The id is the same, so this replaces the saved folder instead of adding a second one.
    manager().saveFolder(f);
    ASSERT_EQ(manager().blocklist().customFolders.size(), 1);
    EXPECT_EQ(manager().blocklist().customFolders.first().name, "Play");
    // Blocks the folder's apps one by one under the usual exclusions: steam goes in, the file
    // manager does not.
    manager().setFolderBlocked(f, true);
    EXPECT_TRUE(manager().blocklist().blockedAppBundleIDs.contains("steam"));
    EXPECT_FALSE(manager().isFolderFullyBlocked(f)); // the file manager can never be blocked
    // An unknown id must leave the saved folder alone and do no harm.
    manager().deleteFolder(QUuid::createUuid());
    manager().deleteFolder(f.id);
    EXPECT_TRUE(manager().blocklist().customFolders.isEmpty());
    // Deleting a folder removes only the grouping; apps blocked through it stay blocked.
    EXPECT_TRUE(manager().blocklist().blockedAppBundleIDs.contains("steam"));
}

TEST_F(MacBlocklistManagerTest, SavingWhileReloadingDoesNotAnnounce)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus (run under scripts/with-session)";
    auto& center = platform::DistributedNotificationCenter::shared();
    QSignalSpy spy(&center, &platform::DistributedNotificationCenter::posted);
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QString marker = QStringLiteral("test.marker");
    // Other test processes may share the bus: only our own posts count. The
    // bus keeps one sender's order, so once our marker is heard every earlier
    // post of ours has been heard too.
    const auto ownPostsBeforeAMarker = [&] {
        spy.clear();
        center.post(marker, own);
        const auto isMarker = [&](const QList<QVariant>& args) { return args.at(0) == marker && args.at(1) == own; };
        // Waits at most 50 times 100 ms, about five seconds. Each wait runs the event loop,
        // without which no post would arrive.
        for (int i = 0; i < 50 && std::none_of(spy.cbegin(), spy.cend(), isMarker); ++i)
            spy.wait(100);
        EXPECT_TRUE(std::any_of(spy.cbegin(), spy.cend(), isMarker));
        // The marker is one of our own posts as well, so it is taken off the count.
        return std::count_if(spy.cbegin(), spy.cend(), [&](const QList<QVariant>& args) { return args.at(1) == own; })
            - 1;
    };
    ownPostsBeforeAMarker(); // drains what earlier tests posted
    {
        // The braces end the reloading state before the ordinary save further down. While it
        // lasts, a change is still stored but not posted.
        settingsbroadcast::ReloadScope reloading;
        manager().setBlocked({ "steam", "Steam", "/s" }, true);
    }
    EXPECT_EQ(ownPostsBeforeAMarker(), 0);
    EXPECT_TRUE(stored()->blockedAppBundleIDs.contains("steam"));
    manager().setBlocked({ "steam", "Steam", "/s" }, false);
    EXPECT_EQ(ownPostsBeforeAMarker(), 1); // an ordinary save is heard
}

// Writes one desktop entry below the applications folder of a data directory; rel may name a
// subfolder, which is created. The assertion returns from this helper only, so after a failed open
// the calling test carries on with the failure recorded.
void writeDesktop(const QString& dir, const QString& rel, const QByteArray& body)
{
    const QString path = dir + "/applications/" + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body);
}

TEST_F(MacBlocklistManagerTest, ScanListsDesktopApplicationsOncePerIdSortedByName)
{
    QTemporaryDir home, system;
    // The same id in both folders: the user's own entry has to win over the system's.
    writeDesktop(home.path(), "org.mozilla.firefox.desktop",
        "[Desktop Entry]\nType=Application\nName=Firefox (mine)\nExec=firefox %u\n");
    writeDesktop(system.path(), "org.mozilla.firefox.desktop",
        "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\n");
    // A subfolder becomes part of the id, joined with a dash: kde-okular. The missing Type line
    // does not keep the entry out.
    writeDesktop(system.path(), "kde/okular.desktop", "[Desktop Entry]\nName=okular\nExec=okular\n");
    writeDesktop(system.path(), "Zed.desktop", "[Desktop Entry]\nName=Zed\nExec=zed\n");
    writeDesktop(system.path(), "hidden.desktop", "[Desktop Entry]\nName=Hidden\nExec=h\nNoDisplay=true\n");
    writeDesktop(system.path(), "noexec.desktop", "[Desktop Entry]\nName=NoExec\n");
    writeDesktop(system.path(), "broken.desktop", "\x01\x02 garbage");
    writeDesktop(system.path(), "org.gnome.Nautilus.desktop", "[Desktop Entry]\nName=Files\nExec=nautilus\n");
    writeDesktop(system.path(), "com.trevanholt.Quorvanel.desktop", "[Desktop Entry]\nName=Quorvanel\nExec=q\n");
    // No name at all: called by its id. An empty name stays empty.
    writeDesktop(system.path(), "nameless.desktop", "[Desktop Entry]\nExec=nameless\n");
    writeDesktop(system.path(), "blank.desktop", "[Desktop Entry]\nName=\nExec=blank\n");
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    // The second folder does not exist, and the scan has to pass over it.
    qputenv("XDG_DATA_DIRS", (system.path() + ":/nonexistent/folder").toLocal8Bit());

    QCoro::waitFor(manager().scanInstalledApps());
    const auto apps = manager().installedApps();
    QStringList names;
    for (const auto& a : apps)
        names << a.name;
    // Sorted without regard to case, or Zed would come before nameless. Missing are the hidden
    // entry, the one without Exec, the unreadable one, and the two apps that can never be blocked.
    EXPECT_EQ(names, QStringList({ "", "Firefox (mine)", "nameless", "okular", "Zed" }));
    EXPECT_EQ(apps.at(0).id, "blank");
    EXPECT_EQ(apps.at(3).id, "kde-okular");
    EXPECT_TRUE(apps.at(1).path.startsWith(home.path()));
    EXPECT_FALSE(manager().isScanning());
}

TEST_F(MacBlocklistManagerTest, TwoConcurrentScansGiveOneAnswer)
{
    QTemporaryDir home, system;
    // Without this, a scan already under way could publish part of the files written below and
    // upset the signal count.
    scanEmptyFolders(home, system);
    ASSERT_TRUE(manager().installedApps().isEmpty());

    // Enough entries that both scans are still reading when the other starts.
    for (int i = 0; i < 400; ++i)
        writeDesktop(system.path(), QStringLiteral("app%1.desktop").arg(i),
            QStringLiteral("[Desktop Entry]\nName=App %1\nExec=app%1\n").arg(399 - i).toUtf8());
    // Takes the place of the system's app7, which would have been App 392, so 401 files still give
    // 400 apps.
    writeDesktop(home.path(), "app7.desktop", "[Desktop Entry]\nName=Mine\nExec=mine\n");
    QSignalSpy changed(&manager(), &MacBlocklistManager::installedAppsChanged);
    // Both scans are started before either is waited for, so they overlap.
    auto first = manager().scanInstalledApps();
    auto second = manager().scanInstalledApps();
    EXPECT_TRUE(manager().isScanning());
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));

    // Scanning may read as over only once both scans have ended.
    EXPECT_FALSE(manager().isScanning());
    EXPECT_EQ(changed.count(), 1); // the second, equal answer publishes nothing
    const auto apps = manager().installedApps();
    ASSERT_EQ(apps.size(), 400);
    QSet<QString> ids;
    for (const auto& a : apps)
        ids.insert(a.id);
    EXPECT_EQ(ids.size(), 400);
    // Names run against the file numbers, app399 being App 0, so this order can only come from
    // sorting by name.
    EXPECT_EQ(apps.first().name, "App 0");
    EXPECT_EQ(apps.last().name, "Mine");
}

TEST_F(MacBlocklistManagerTest, AScanWaitingOnASlowFolderLeavesQtsOwnThreadsFree)
{
    // Qt draws software-rendered windows with its global pool's threads, one
    // per processor. A scan stuck on an entry that does not answer (here a
    // pipe no one writes to) must hold none of them, or on a small computer
    // the window stops drawing until the folder answers.
    QTemporaryDir home, system;
    scanEmptyFolders(home, system);
    // The pipe itself lies outside the applications folder; the scan meets it through the symbolic
    // link made below.
    const QByteArray pipe = QFile::encodeName(system.filePath(QStringLiteral("stalled.desktop")));
    ASSERT_TRUE(QDir().mkpath(system.filePath(QStringLiteral("applications"))));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    ASSERT_TRUE(
        QFile::link(QString::fromLocal8Bit(pipe), system.filePath(QStringLiteral("applications/stalled.desktop"))));

    auto scan = manager().scanInstalledApps();
    // A writer can open the pipe once the scan is waiting on it.
    int writer = -1;
    for (int tries = 0; tries < 500 && writer < 0; ++tries) {
        // Opening a pipe for writing without blocking fails until someone has it open for reading,
        // so success shows that the scan has reached it. With 500 tries 10 ms apart, the loop
        // gives up after about five seconds. It runs no events, so the scan has to get there
        // without this thread's event loop.
        writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
        if (writer < 0)
            QThread::msleep(10);
    }
    ASSERT_GE(writer, 0) << "the scan never reached the pipe";
    // Checked while the scan is still stuck; after the pipe is closed, the count would prove
    // nothing.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    EXPECT_TRUE(manager().isScanning());
    ::close(writer);
    // With its only writer closed, the pipe gives the reader end of file, so the scan can finish
    // and this wait returns.
    QCoro::waitFor(std::move(scan));
    EXPECT_FALSE(manager().isScanning());
}

} // namespace
