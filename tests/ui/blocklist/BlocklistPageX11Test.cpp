/*
 * Drives the blocklist page with real clicks and keys, then checks the shared manager's blocklist
 * and which named items are visible. SetUp writes two apps and scans them before the page is
 * shown, and the page's closed signal is counted by a spy. Items are found by name, so the names
 * in the QML are part of what these tests rely on.
 */
#include "BlocklistFixture.h"
#include "support/QmlPage.h"

#include "engine/MacBlocklistManager.h"
#include "ui/style/AppIconProvider.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The "What to block" page on a real X server, used with the mouse and
// keyboard over the real managers.
class BlocklistPageX11Test : public BlocklistFixture {
protected:
    void SetUp() override
    {
        // The skip returns before the base SetUp, so the environment is untouched at this point.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        BlocklistFixture::SetUp();
        writeApp(QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"));
        writeApp(QStringLiteral("steam"), QStringLiteral("Steam"));
        scan();
        m_view = testsupport::showQmlPage(QStringLiteral("qrc:/qt/qml/Quorvanel/Blocklist/BlocklistPage.qml"),
            QSize(760, 620), {}, [](QQmlEngine& engine) { AppIconProvider::installOn(&engine); });
        ASSERT_TRUE(m_view);
        // The signal belongs to the QML root object and has no C++ member to point at, hence the
        // string form.
        m_closed = std::make_unique<QSignalSpy>(m_view->rootObject(), SIGNAL(closed()));
        // The page scans again when it appears; let that finish.
        testsupport::waitUntil([] { return !MacBlocklistManager::shared().isScanning(); });
    }
    void TearDown() override
    {
        // TearDown runs after a skipped SetUp too. The base one would then write back variables
        // that were never saved.
        if (!m_view)
            return;
        m_closed.reset();
        m_view.reset();
        BlocklistFixture::TearDown();
    }
    static QQuickItem* find(QQuickItem* item, const QString& name) { return testsupport::findVisible(item, name); }
    // Looks again for up to 3 seconds and returns null on timeout, so callers check the result.
    QQuickItem* waitFor(const QString& name)
    {
        QQuickItem* item = nullptr;
        testsupport::waitUntil([&] { return (item = find(m_view->rootObject(), name)) != nullptr; }, 3000);
        return item;
    }
    void click(const QString& name) { testsupport::clickVisible(*m_view, name); }

    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<QSignalSpy> m_closed;
};

TEST_F(BlocklistPageX11Test, ClickingAnAppBlocksItAndEscapeGoesBack)
{
    click(QStringLiteral("appRow_steam"));
    EXPECT_TRUE(MacBlocklistManager::shared().blocklist().blockedAppBundleIDs.contains(QStringLiteral("steam")));
    // The same row toggles: the second click takes the app out again.
    click(QStringLiteral("appRow_steam"));
    EXPECT_FALSE(MacBlocklistManager::shared().blocklist().blockedAppBundleIDs.contains(QStringLiteral("steam")));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    testsupport::settle(20);
    EXPECT_EQ(m_closed->count(), 1);
}

TEST_F(BlocklistPageX11Test, AFolderIsCreatedFromTheEditorAndDeleted)
{
    click(QStringLiteral("customFolderPill"));
    // The click puts the focus in the name field; the keys below go to the window and reach
    // whichever item has it.
    click(QStringLiteral("folderNameInput"));
    for (const char c : QByteArrayLiteral("Games"))
        QTest::keyClick(m_view.get(), c);
    click(QStringLiteral("folderApp_steam"));
    click(QStringLiteral("saveFolderButton"));
    const auto& folders = MacBlocklistManager::shared().blocklist().customFolders;
    // Stops here on a wrong size, as first() on an empty list is undefined.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.first().name, QStringLiteral("Games"));
    ASSERT_EQ(folders.first().apps.size(), 1);
    EXPECT_EQ(folders.first().apps.first().id, QStringLiteral("steam"));
    EXPECT_EQ(find(m_view->rootObject(), QStringLiteral("folderEditorLayer")), nullptr);

    // The pill narrows the list to the folder; Escape closes an open editor
    // before the page.
    click(QStringLiteral("folderPill_Games"));
    EXPECT_NE(waitFor(QStringLiteral("folderBar")), nullptr);
    // The folder holds only Steam, so Firefox must drop out of the list.
    EXPECT_EQ(find(m_view->rootObject(), QStringLiteral("appRow_org.mozilla.firefox")), nullptr);
    click(QStringLiteral("editFolder_Games"));
    // The editor has to be up before Escape is sent, or the key would go to the page and close it.
    ASSERT_NE(waitFor(QStringLiteral("deleteFolderButton")), nullptr);
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    testsupport::settle(20);
    EXPECT_EQ(m_closed->count(), 0);
    EXPECT_EQ(find(m_view->rootObject(), QStringLiteral("folderEditorLayer")), nullptr);
    click(QStringLiteral("editFolder_Games"));
    click(QStringLiteral("deleteFolderButton"));
    EXPECT_TRUE(MacBlocklistManager::shared().blocklist().customFolders.isEmpty());
    // The list was narrowed to this folder, so deleting it must also take its bar away.
    EXPECT_EQ(find(m_view->rootObject(), QStringLiteral("folderBar")), nullptr);
}

} // namespace
