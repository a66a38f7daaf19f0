// The settings page on a real X server, used with the mouse and keyboard
// over the real passcode store, local note and account manager.
#include "ui/settings/SettingsPageModel.h"

#include "SettingsFixture.h"
#include "support/QmlPage.h"

#include "account/MacLocalProfile.h"
#include "ui/settings/MacPasscodeManager.h"
#include "ui/settings/PasscodeSetupViewModel.h"

#include "support/Futures.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

class SettingsPageX11Test : public SettingsFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        SettingsFixture::SetUp();
        setDate(2026, 6, 1);
        // Tall enough that every row is on screen without scrolling.
        m_view = testsupport::showQmlPage(
            QStringLiteral("qrc:/qt/qml/Quorvanel/Settings/SettingsPage.qml"), QSize(1000, 1300));
        ASSERT_TRUE(m_view);
    }
    void TearDown() override
    {
        if (!m_view)
            return;
        m_view.reset();
        SettingsFixture::TearDown();
    }
    SettingsPageModel* page() const { return m_view->rootObject()->property("model").value<SettingsPageModel*>(); }
    // The sheets stand over the whole window, outside the page's own tree.
    QQuickItem* find(const QString& name) const { return find(m_view->contentItem(), name); }
    static QQuickItem* find(QQuickItem* item, const QString& name) { return testsupport::findVisible(item, name); }
    void click(const QString& name) { testsupport::clickVisible(*m_view, name); }
    bool switchShowsOn() const { return find(QStringLiteral("passcodeSwitch"))->property("checked").toBool(); }

    std::unique_ptr<QQuickView> m_view;
};

TEST_F(SettingsPageX11Test, ThePasscodeSwitchOpensTheSheetAndStaysOffWhenItIsCancelled)
{
    ASSERT_FALSE(switchShowsOn());
    click(QStringLiteral("passcodeSwitch"));
    ASSERT_TRUE(find(QStringLiteral("passcodeSheet")));
    EXPECT_TRUE(find(QStringLiteral("passcodeSheet"))->property("enabling").toBool());
    EXPECT_FALSE(switchShowsOn());

    click(QStringLiteral("cancelButton"));
    EXPECT_FALSE(find(QStringLiteral("passcodeSheet")));
    EXPECT_EQ(page()->sheet(), SettingsPageModel::NoSheet);
    EXPECT_FALSE(switchShowsOn());
    EXPECT_FALSE(MacPasscodeManager::shared().isPasscodeEnabled());

    // Escape closes it the same way.
    click(QStringLiteral("passcodeSwitch"));
    ASSERT_TRUE(find(QStringLiteral("passcodeSheet")));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    testsupport::settle(30);
    EXPECT_FALSE(find(QStringLiteral("passcodeSheet")));
    EXPECT_FALSE(switchShowsOn());
}

TEST_F(SettingsPageX11Test, TheSwitchTurnsOnOnlyOnceTheSheetHasStoredAPasscode)
{
    click(QStringLiteral("passcodeSwitch"));
    QQuickItem* sheet = find(QStringLiteral("passcodeSheet"));
    ASSERT_TRUE(sheet);
    auto* setup = sheet->property("model").value<PasscodeSetupViewModel*>();
    ASSERT_TRUE(setup);
    setup->setPin1(QStringLiteral("2468"));
    setup->setPin2(QStringLiteral("2468"));
    EXPECT_FALSE(switchShowsOn());
    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !find(QStringLiteral("passcodeSheet")); }));
    EXPECT_TRUE(MacPasscodeManager::shared().isPasscodeEnabled());
    EXPECT_TRUE(switchShowsOn());

    // Turning it off asks for the current passcode first.
    click(QStringLiteral("passcodeSwitch"));
    ASSERT_TRUE(find(QStringLiteral("passcodeSheet")));
    EXPECT_FALSE(find(QStringLiteral("passcodeSheet"))->property("enabling").toBool());
    click(QStringLiteral("cancelButton"));
    EXPECT_TRUE(switchShowsOn());
}

TEST_F(SettingsPageX11Test, AWhyTypedInTheSheetShowsOnTheCard)
{
    click(QStringLiteral("noteButton"));
    ASSERT_TRUE(find(QStringLiteral("myWhySheet")));
    testsupport::settle(50);
    for (const char ch : QByteArrayLiteral("  For my kids  "))
        if (ch != '\0')
            QTest::keyClick(m_view.get(), ch);
    click(QStringLiteral("saveButton"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !find(QStringLiteral("myWhySheet")); }));
    EXPECT_EQ(MacLocalProfile::shared().localReason(), "For my kids");
    EXPECT_EQ(find(QStringLiteral("noteText"))->property("text").toString(), QStringLiteral("“For my kids”"));
}

TEST_F(SettingsPageX11Test, CardsFormACentredColumnAndTheSeasonalCardLeavesNoGap)
{
    const auto frame = [this](const char* name) {
        QQuickItem* item = find(QString::fromLatin1(name));
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    };
    // 1000 wide: a 640 column in the middle, its content 32 in from each side.
    const QRectF account = frame("accountCard");
    EXPECT_DOUBLE_EQ(account.left(), 212);
    EXPECT_DOUBLE_EQ(account.width(), 576);
    EXPECT_DOUBLE_EQ(frame("securityCard").top(), account.bottom() + 14);
    EXPECT_FALSE(find(QStringLiteral("seasonalCard")));

    setDate(2026, 12, 20);
    testsupport::settle(30);
    EXPECT_DOUBLE_EQ(frame("seasonalCard").top(), account.bottom() + 14);
    EXPECT_DOUBLE_EQ(frame("securityCard").top(), frame("seasonalCard").bottom() + 14);
}

TEST_F(SettingsPageX11Test, HelpAndUpdatesRowsAskTheShell)
{
    QSignalSpy help(m_view->rootObject(), SIGNAL(helpRequested()));
    QSignalSpy updates(m_view->rootObject(), SIGNAL(updatesRequested()));
    click(QStringLiteral("helpRow"));
    click(QStringLiteral("updatesRow"));
    EXPECT_EQ(help.count(), 1);
    EXPECT_EQ(updates.count(), 1);
}

// In the smallest window, as a person sees it on the X server (not a fresh
// drawing), with the software renderer and with OpenGL: after the page is
// scrolled to its end and back, the switch that is on still shows its peach
// track.
TEST_F(SettingsPageX11Test, AfterScrollingThePasscodeSwitchKeepsItsTrack)
{
    m_view.reset();
    ASSERT_TRUE(testsupport::resultOf(MacPasscodeManager::shared().setPasscode(QStringLiteral("2468"))));
    const auto restore = qScopeGuard([] { QQuickWindow::setGraphicsApi(QSGRendererInterface::Unknown); });
    for (const auto api : { QSGRendererInterface::Software, QSGRendererInterface::OpenGL }) {
        SCOPED_TRACE(api == QSGRendererInterface::Software ? "software" : "OpenGL");
        QQuickWindow::setGraphicsApi(api);
        m_view = testsupport::showQmlPage(
            QStringLiteral("qrc:/qt/qml/Quorvanel/Settings/SettingsPage.qml"), QSize(900, 600));
        ASSERT_TRUE(m_view);
        ASSERT_TRUE(testsupport::waitUntil([this] { return switchShowsOn(); }));
        auto* scroll = m_view->rootObject()->findChild<QQuickItem*>(QStringLiteral("sectionScroll"));
        ASSERT_TRUE(scroll);
        const qreal end = scroll->property("contentHeight").toDouble() - scroll->height();
        ASSERT_GT(end, 100) << "the page scrolls in this window";
        // Moved a step at a time, so each frame repaints only what changed.
        for (qreal y = 0; y <= end; y += 40) {
            scroll->setProperty("contentY", y);
            testsupport::settle(16);
        }
        for (qreal y = end; y >= 0; y -= 40) {
            scroll->setProperty("contentY", y);
            testsupport::settle(16);
        }
        scroll->setProperty("contentY", 0.0);
        testsupport::settle(300);

        QQuickItem* toggle = find(QStringLiteral("passcodeSwitch"));
        ASSERT_TRUE(toggle);
        // The track's left end, clear of the knob that sits at its right.
        const QPointF inTrack = toggle->mapToScene(QPointF(10, toggle->height() / 2));
        const QImage shown = m_view->screen()->grabWindow(m_view->winId()).toImage();
        const QColor pixel = shown.pixelColor(inTrack.toPoint() * shown.devicePixelRatio());
        EXPECT_GT(pixel.red(), 200) << pixel.name().toStdString();
        EXPECT_GT(pixel.green(), 150) << pixel.name().toStdString();
        m_view.reset();
    }
}

} // namespace
