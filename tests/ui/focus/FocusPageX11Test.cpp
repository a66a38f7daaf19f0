#include "ui/focus/FocusScreenModel.h"

#include "FocusFixture.h"
#include "support/KeyboardAndAccessibility.h"
#include "support/QmlPage.h"

#include "engine/MacProtectionEngine.h"
#include "engine/MacScheduleEnforcer.h"
#include "engine/MacScheduleManager.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The blocking page on a real X server, used with the mouse and keyboard
// over the real managers.
class FocusPageX11Test : public FocusFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        FocusFixture::SetUp();
        // The editor lists only the apps this test knows of.
        m_dataDirs = qgetenv("XDG_DATA_DIRS");
        QDir(home()).mkpath(QStringLiteral("empty"));
        qputenv("XDG_DATA_DIRS", (home() + QStringLiteral("/empty")).toLocal8Bit());
        FocusScreenModel::setAnalytics(
            { [](const QString&, std::optional<int>, int) {}, [](const QString&, const QVariantMap&) {} });
        // As under a screen reader, accessibility is on before the window
        // is made.
        QAccessible::setActive(true);
        m_view = testsupport::showQmlPage(QStringLiteral("qrc:/qt/qml/Quorvanel/Focus/FocusPage.qml"), QSize(1100, 720),
            { { QStringLiteral("embeddedInWindow"), true } });
        ASSERT_TRUE(m_view);
        m_closed = std::make_unique<QSignalSpy>(m_view->rootObject(), SIGNAL(closed()));
    }
    void TearDown() override
    {
        if (!m_view)
            return;
        m_closed.reset();
        m_view.reset();
        qputenv("XDG_DATA_DIRS", m_dataDirs);
        FocusFixture::TearDown();
    }
    FocusScreenModel* screen() const { return m_view->rootObject()->property("screen").value<FocusScreenModel*>(); }
    static QQuickItem* find(QQuickItem* item, const QString& name) { return testsupport::findVisible(item, name); }
    // Clicks the middle of the visible item of that name once it is there.
    void click(const QString& name) { testsupport::clickVisible(*m_view, name); }
    void escape()
    {
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        testsupport::settle(20);
    }

    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<QSignalSpy> m_closed;
    QByteArray m_dataDirs;
};

// Adding apps to a running block: the sheet opens with the block's own apps
// chosen and locked, and Save adds the newly chosen one to that block.
TEST_F(FocusPageX11Test, AddingAppsToARunningBlockKeepsItsAppsAndSavesTheNewOne)
{
    storeBlocklist({ kFirefox, kMaps });
    ASSERT_EQ(MacProtectionEngine::shared().startQuickBlock(30, { kFirefox }, {}), std::nullopt);
    screen()->tick();
    const auto blocks = MacProtectionEngine::shared().activeQuickBlocks(m_now);
    ASSERT_EQ(blocks.size(), 1);
    screen()->addAppsToQuickBlock(blocks.first().id.toString(QUuid::WithoutBraces));
    const QString firefoxRow = QStringLiteral("pickerApp_") + kFirefox.id;
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(m_view->rootObject(), firefoxRow) != nullptr; }));
    EXPECT_TRUE(find(m_view->rootObject(), firefoxRow)->property("checked").toBool());
    // The sheet's list fills in as the installed apps arrive: let it settle
    // before pointing at a row.
    testsupport::settle(300);

    const QString mapsRow = QStringLiteral("pickerApp_") + kMaps.id;
    click(mapsRow);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return find(m_view->rootObject(), mapsRow)->property("checked").toBool(); }));
    click(QStringLiteral("pickerSave"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return !screen()->isAddingAppsToQuickBlock(); }));
    const auto after = MacProtectionEngine::shared().activeQuickBlocks(m_now);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().appBundleIDs, (QSet<QString> { kFirefox.id, kMaps.id }));
}

TEST_F(FocusPageX11Test, StartWithThirtyMinutesStartsABlockTheEnforcerSees)
{
    storeBlocklist({ kFirefox });
    platform::UserDefaults::standard().setInteger(FocusScreenModel::kQuickBlockMinutesKey, 30);
    screen()->tick();
    click(QStringLiteral("startButton"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return m_closed->count() == 1; }));
    const auto blocks = MacProtectionEngine::shared().activeQuickBlocks(m_now);
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks.first().endDate, m_now.addSecs(1800));
    EXPECT_TRUE(MacProtectionEngine::shared().blockedAppIDs(m_now.addSecs(1799)).contains(kFirefox.id));
    EXPECT_FALSE(MacProtectionEngine::shared().blockedAppIDs(m_now.addSecs(1800)).contains(kFirefox.id));
    EXPECT_EQ(MacProtectionEngine::shared().status(), ProtectionStatus::active);
}

TEST_F(FocusPageX11Test, SwitchingOffBeforeAScheduleShowsTheCooldownAloneOnTheCard)
{
    // Sleep Mode (13:00 to 07:00) covers Maps, which the blocklist lists as
    // well; at 12:50 app blocking goes on and off again.
    storeBlocklist({ kFirefox, kMaps }, { QStringLiteral("reddit.com") });
    storeSchedules({ schedule(QStringLiteral("Sleep Mode"), 13, 7, { 0, 1, 2, 3, 4, 5, 6 }, { kMaps }) });
    advance(50 * 60);
    screen()->tick();
    click(QStringLiteral("appBlockingSwitch"));
    ASSERT_TRUE(testsupport::waitUntil([] { return MacProtectionEngine::shared().manualAppBlockingOn(); }));
    click(QStringLiteral("appBlockingSwitch"));
    ASSERT_TRUE(testsupport::waitUntil([] { return !MacProtectionEngine::shared().manualAppBlockingOn(); }));
    screen()->tick();
    const auto text = [this](const char* name) {
        QQuickItem* item = find(m_view->rootObject(), QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return !text("activeEndText").isEmpty(); }));
    EXPECT_EQ(text("activeEndText"), QStringLiteral("15:00"));
    EXPECT_EQ(text("activeStatusText"),
        QStringLiteral("Your apps stay blocked until 1:05 PM. Turn App blocking back on to cancel."));
}

// Without a mouse: Tab reaches "Choose apps", Space opens the list as a
// sheet, Escape closes it and gives the keyboard back to the button, and
// Tab and Space on Start start the block.
TEST_F(FocusPageX11Test, TheKeyboardAloneOpensAndClosesASheetAndStartsABlock)
{
    storeBlocklist({ kFirefox });
    platform::UserDefaults::standard().setInteger(FocusScreenModel::kQuickBlockMinutesKey, 30);
    screen()->tick();
    ASSERT_TRUE(testsupport::tabTo(*m_view, QStringLiteral("chooseAppsButton")));
    QTest::keyClick(m_view.get(), Qt::Key_Space);
    testsupport::settle(30);
    ASSERT_TRUE(screen()->showBlocklist());
    escape();
    EXPECT_FALSE(screen()->showBlocklist());
    EXPECT_EQ(m_closed->count(), 0);
    ASSERT_NE(m_view->activeFocusItem(), nullptr);
    EXPECT_EQ(m_view->activeFocusItem()->objectName(), QStringLiteral("chooseAppsButton"));
    EXPECT_TRUE(m_view->activeFocusItem()->property("visualFocus").toBool()) << "the focus ring shows again";

    ASSERT_TRUE(testsupport::tabTo(*m_view, QStringLiteral("startButton")));
    QTest::keyClick(m_view.get(), Qt::Key_Space);
    ASSERT_TRUE(testsupport::waitUntil([this] { return m_closed->count() == 1; }));
    EXPECT_EQ(MacProtectionEngine::shared().activeQuickBlocks(m_now).size(), 1);
}

// The same through the accessibility actions a screen reader runs: the
// switches say what they are, the list opens and its own Back closes it,
// Start starts the block.
TEST_F(FocusPageX11Test, AccessibilityActionsAloneOpenAndCloseASheetAndStartABlock)
{
    storeBlocklist({ kFirefox });
    platform::UserDefaults::standard().setInteger(FocusScreenModel::kQuickBlockMinutesKey, 30);
    screen()->tick();
    QAccessibleInterface* appSwitch
        = testsupport::findAccessible(*m_view, QAccessible::Button, QStringLiteral("App blocking"));
    if (!appSwitch)
        appSwitch = testsupport::findAccessible(*m_view, QAccessible::CheckBox, QStringLiteral("App blocking"));
    ASSERT_NE(appSwitch, nullptr);
    EXPECT_TRUE(appSwitch->state().checkable);
    ASSERT_TRUE(testsupport::findAccessible(*m_view, QAccessible::PageTab, QStringLiteral("Focus")));
    EXPECT_TRUE(testsupport::findAccessible(*m_view, QAccessible::PageTab, QStringLiteral("Focus"))->state().checked);

    ASSERT_TRUE(testsupport::pressAccessible(*m_view, QAccessible::Button, QStringLiteral("Choose apps")));
    ASSERT_TRUE(screen()->showBlocklist());
    // While the sheet is up only its own Back is read, not the page's beneath.
    const auto backs = testsupport::findAllAccessible(
        *m_view, QAccessible::Button, [](const QString& name) { return name == QLatin1String("Back"); });
    ASSERT_EQ(backs.size(), 1) << testsupport::describeAccessibleTree(*m_view);
    ASSERT_TRUE(testsupport::pressAccessible(backs.last()));
    EXPECT_FALSE(screen()->showBlocklist());
    EXPECT_EQ(m_closed->count(), 0);

    ASSERT_TRUE(testsupport::pressAccessible(*m_view, QAccessible::Button, screen()->startButtonLabel()));
    ASSERT_TRUE(testsupport::waitUntil([this] { return m_closed->count() == 1; }));
    EXPECT_EQ(MacProtectionEngine::shared().activeQuickBlocks(m_now).size(), 1);
}

TEST_F(FocusPageX11Test, EscapeClosesTheTopmostSheetThenThePage)
{
    storeBlocklist({ kFirefox });
    screen()->setShowStrictWarning(true);
    screen()->showLock(QStringLiteral("Locked"), QStringLiteral("No."));
    escape();
    EXPECT_FALSE(screen()->showLockAlert());
    EXPECT_TRUE(screen()->showStrictWarning());
    // A click on the dimmed backdrop does not close the strict sheet.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(20, 700));
    EXPECT_TRUE(screen()->showStrictWarning());
    escape();
    EXPECT_FALSE(screen()->showStrictWarning());
    EXPECT_EQ(m_closed->count(), 0);
    // The strict badge leads to the Rules tab.
    MacProtectionEngine::shared().enableStrictMode(1);
    screen()->tick();
    click(QStringLiteral("strictBadge"));
    EXPECT_EQ(screen()->selectedTab(), FocusScreenModel::RulesTab);
}

// In the smallest window the blocking-cooldown menu opens at its pill, fully
// inside the window; Escape closes the menu alone, the next one the page.
TEST_F(FocusPageX11Test, TheCooldownMenuOpensAtItsPillInsideTheSmallestWindowAndEscapeClosesOnlyIt)
{
    m_view->resize(900, 600);
    screen()->setSelectedTab(FocusScreenModel::RulesTab);
    testsupport::settle(100);
    QQuickItem* pill = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (pill = find(m_view->contentItem(), QStringLiteral("blockingCooldownTrigger"))) != nullptr; }));
    click(QStringLiteral("blockingCooldownTrigger"));
    QQuickItem* menu = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        menu = find(m_view->contentItem(), QStringLiteral("pickerList"));
        return menu && menu->window() && menu->isVisible();
    }));
    testsupport::settle(300);
    const QRectF box = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    const QRectF pillBox = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
    EXPECT_GE(box.left(), 0);
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.right(), 900);
    EXPECT_LE(box.bottom(), 600);
    // The pill sits low in this window: the menu opens over it, not at the
    // card's far side.
    EXPECT_LT(box.left(), pillBox.right());
    EXPECT_GT(box.right(), pillBox.left());

    escape();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !menu->isVisible(); }));
    EXPECT_EQ(m_closed->count(), 0);
    escape();
    EXPECT_EQ(m_closed->count(), 1);
}

TEST_F(FocusPageX11Test, EscapeWithNothingOpenClosesThePage)
{
    escape();
    EXPECT_EQ(m_closed->count(), 1);
}

TEST_F(FocusPageX11Test, ScheduleFromAPresetRunsAtItsHour)
{
    storeBlocklist({ kFirefox });
    click(QStringLiteral("tabBar.tab1"));
    click(QStringLiteral("presetsButton"));
    click(QStringLiteral("presetCard1")); // Sleep Mode, 10pm – 7am every day
    click(QStringLiteral("app_") + kFirefox.id);
    click(QStringLiteral("saveSchedule"));
    ASSERT_EQ(MacScheduleManager::shared().schedules().size(), 1);
    const MacSchedule saved = MacScheduleManager::shared().schedules().first();
    EXPECT_EQ(saved.name, QStringLiteral("Sleep Mode"));
    EXPECT_FALSE(screen()->showBrowseSchedules());

    auto& enforcer = MacScheduleEnforcer::shared();
    EXPECT_TRUE(enforcer.activeAppIDs(m_now).isEmpty());
    advance(10 * 3600); // 22:00
    enforcer.evaluate(true);
    EXPECT_EQ(enforcer.activeAppIDs(m_now), QSet<QString> { kFirefox.id });
    EXPECT_TRUE(MacProtectionEngine::shared().blockedAppIDs(m_now).contains(kFirefox.id));
    screen()->tick();
    EXPECT_TRUE(screen()->tabBadge(FocusScreenModel::SchedulesTab));
}

} // namespace
