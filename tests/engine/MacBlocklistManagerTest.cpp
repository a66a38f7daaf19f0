#include "engine/MacBlocklistManager.h"

#include "engine/MacProtectionEngine.h"
#include "engine/SettingsBroadcast.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/UserDefaults.h"

#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoroTask>

using platform::UserDefaults;

namespace {

class MacBlocklistManagerTest : public testsupport::IsolatedHome
{
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        manager().load();
        MacProtectionEngine::shared().restoreFromDefaults();
    }
    static MacBlocklistManager& manager() { return MacBlocklistManager::shared(); }
    static std::optional<Blocklist> stored()
    {
        return Blocklist::decode(UserDefaults::standard().dataForKey(MacBlocklistManager::storageKey));
    }
};

TEST_F(MacBlocklistManagerTest, ExcludedAppsAreNeverBlocked)
{
    for (const char* id : { "com.apple.finder", "com.trevanholt.Quorvanel", "com.apple.SystemSettings.extra",
             "org.gnome.Nautilus", "gnome-control-center" }) {
        manager().setBlocked({ id, "x", "/x" }, true);
        EXPECT_FALSE(manager().blocklist().blockedAppBundleIDs.contains(id)) << id;
    }
    EXPECT_FALSE(UserDefaults::standard().contains(MacBlocklistManager::storageKey));
}

TEST_F(MacBlocklistManagerTest, BlockingKeepsOneCachedRecordPerDistinctValue)
{
    const BlocklistApp a { "org.mozilla.firefox", "Firefox", "/a.desktop" };
    manager().setBlocked(a, true);
    manager().setBlocked(a, true);
    EXPECT_EQ(manager().blocklist().blockedAppsCache.size(), 1);
    manager().setBlocked({ a.id, a.name, "/moved.desktop" }, true);
    EXPECT_EQ(manager().blocklist().blockedAppsCache.size(), 2);
    manager().setBlocked(a, false);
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacBlocklistManager::normalizedDomains(c.text), c.expected) << c.text;
}

TEST_F(MacBlocklistManagerTest, StrictModeOnlyAllowsAddingWebsites)
{
    manager().updateCustomDomains("a.com\nb.com");
    ASSERT_EQ(manager().blocklist().customDomains, (QSet<QString> { "a.com", "b.com" }));
    MacProtectionEngine::shared().enableStrictMode(1);
    ASSERT_TRUE(MacProtectionEngine::shared().isStrictModeActive());
    manager().updateCustomDomains("a.com");
    EXPECT_EQ(manager().blocklist().customDomains, (QSet<QString> { "a.com", "b.com" }));
    manager().updateCustomDomains("a.com\nb.com\nc.com");
    EXPECT_EQ(manager().blocklist().customDomains.size(), 3);
}

TEST_F(MacBlocklistManagerTest, LoadCleansAndOnlyPublishesChanges)
{
    Blocklist b;
    b.blockedAppBundleIDs = { "com.apple.finder", "steam" };
    b.blockedAppsCache = { { "com.apple.finder", "Finder", "/f" }, { "steam", "Steam", "/s" } };
    UserDefaults::standard().setData(MacBlocklistManager::storageKey, b.encode());
    QSignalSpy spy(&manager(), &MacBlocklistManager::blocklistChanged);
    manager().load();
    manager().load();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(manager().blocklist().blockedAppBundleIDs, QSet<QString> { "steam" });
    // Load never writes; the stored copy keeps the entries until the next save.
    EXPECT_TRUE(stored()->blockedAppBundleIDs.contains("com.apple.finder"));
}

TEST_F(MacBlocklistManagerTest, UnreadableStoredBlocklistSurvivesTheNextSave)
{
    UserDefaults::standard().setData(MacBlocklistManager::storageKey, R"({"blockedCategories":["Future"]})");
    manager().load();
    manager().setBlocked({ "steam", "Steam", "/s" }, true);
    EXPECT_EQ(UserDefaults::standard().dataForKey(MacBlocklistManager::storageKey + ".corrupt"),
        QByteArray(R"({"blockedCategories":["Future"]})"));
    EXPECT_TRUE(stored()->blockedAppBundleIDs.contains("steam"));
}

TEST_F(MacBlocklistManagerTest, FoldersAreSavedReplacedAndDeleted)
{
    BlocklistFolder f { QUuid::createUuid(), "Games", {} };
    EXPECT_FALSE(manager().isFolderFullyBlocked(f));
    f.apps = { { "steam", "Steam", "/s" }, { "com.apple.finder", "Finder", "/f" } };
    manager().saveFolder(f);
    f.name = "Play";
    manager().saveFolder(f);
    ASSERT_EQ(manager().blocklist().customFolders.size(), 1);
    EXPECT_EQ(manager().blocklist().customFolders.first().name, "Play");
    manager().setFolderBlocked(f, true);
    EXPECT_TRUE(manager().blocklist().blockedAppBundleIDs.contains("steam"));
    EXPECT_FALSE(manager().isFolderFullyBlocked(f)); // the file manager can never be blocked
    manager().deleteFolder(QUuid::createUuid());
    manager().deleteFolder(f.id);
    EXPECT_TRUE(manager().blocklist().customFolders.isEmpty());
    EXPECT_TRUE(manager().blocklist().blockedAppBundleIDs.contains("steam"));
}

TEST_F(MacBlocklistManagerTest, SavingWhileReloadingDoesNotAnnounce)
{
    QSignalSpy spy(&platform::DistributedNotificationCenter::shared(), &platform::DistributedNotificationCenter::posted);
    {
        settingsbroadcast::ReloadScope reloading;
        manager().setBlocked({ "steam", "Steam", "/s" }, true);
    }
    spy.wait(300);
    // Other test processes may share the bus: only our own posts count.
    for (const auto& args : spy)
        EXPECT_NE(args.at(1).toString(), QString::number(QCoreApplication::applicationPid()));
    EXPECT_TRUE(stored()->blockedAppBundleIDs.contains("steam"));
}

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
    writeDesktop(home.path(), "org.mozilla.firefox.desktop",
        "[Desktop Entry]\nType=Application\nName=Firefox (mine)\nExec=firefox %u\n");
    writeDesktop(system.path(), "org.mozilla.firefox.desktop",
        "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\n");
    writeDesktop(system.path(), "kde/okular.desktop", "[Desktop Entry]\nName=okular\nExec=okular\n");
    writeDesktop(system.path(), "Zed.desktop", "[Desktop Entry]\nName=Zed\nExec=zed\n");
    writeDesktop(system.path(), "hidden.desktop", "[Desktop Entry]\nName=Hidden\nExec=h\nNoDisplay=true\n");
    writeDesktop(system.path(), "noexec.desktop", "[Desktop Entry]\nName=NoExec\n");
    writeDesktop(system.path(), "broken.desktop", "\x01\x02 garbage");
    writeDesktop(system.path(), "org.gnome.Nautilus.desktop", "[Desktop Entry]\nName=Files\nExec=nautilus\n");
    writeDesktop(system.path(), "com.trevanholt.Quorvanel.desktop", "[Desktop Entry]\nName=Quorvanel\nExec=q\n");
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", (system.path() + ":/nonexistent/folder").toLocal8Bit());

    QCoro::waitFor(manager().scanInstalledApps());
    const auto apps = manager().installedApps();
    QStringList names;
    for (const auto& a : apps)
        names << a.name;
    EXPECT_EQ(names, QStringList({ "Firefox (mine)", "okular", "Zed" }));
    EXPECT_EQ(apps.at(1).id, "kde-okular");
    EXPECT_TRUE(apps.at(0).path.startsWith(home.path()));
    EXPECT_FALSE(manager().isScanning());
}

} // namespace
