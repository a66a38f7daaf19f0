// The home page on a real X server, driven by the mouse and keyboard over
// the real managers: a locked house opens its preview, Escape closes it, and
// without a host the start button opens the blocking page as a sheet.
#include "HomeFixture.h"
#include "support/QmlPage.h"

#include "account/MacLocalProfile.h"
#include "account/UserManager.h"
#include "enforcement/MacShieldView.h"
#include "engine/MacProtectionEngine.h"
#include "ui/home/HomeViewModel.h"
#include "ui/home/MilestoneTrackModel.h"

#include <QCoroTask>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

class HomePageX11Test : public HomeFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        HomeFixture::SetUp();
        signIn(m_now.addSecs(-29 * 86400 - 60));
        m_view = testsupport::showQmlPage(QStringLiteral("qrc:/qt/qml/Quorvanel/Home/HomePage.qml"), QSize(1100, 720));
        ASSERT_TRUE(m_view);
    }
    void TearDown() override
    {
        if (!m_view)
            return;
        m_view.reset();
        HomeFixture::TearDown();
    }
    HomeViewModel* home() const { return m_view->rootObject()->property("model").value<HomeViewModel*>(); }
    static QQuickItem* find(QQuickItem* item, const QString& name) { return testsupport::findVisible(item, name); }
    QQuickItem* findInWindow(const QString& name) const { return find(m_view->contentItem(), name); }
    void click(const QString& name) { testsupport::clickVisible(*m_view, name, 60); }
    std::unique_ptr<QQuickView> m_view;
};

TEST_F(HomePageX11Test, LockedHouseOpensItsPreviewAndEscapeClosesIt)
{
    ASSERT_EQ(home()->streakDays(), 29);
    auto* track = findInWindow(QStringLiteral("milestoneTrack"));
    ASSERT_NE(track, nullptr);
    auto* model = track->property("model").value<MilestoneTrackModel*>();
    ASSERT_NE(model, nullptr);

    click(QStringLiteral("node7")); // reached: nothing opens
    EXPECT_FALSE(model->previewOpen());
    click(QStringLiteral("node30"));
    ASSERT_TRUE(model->previewOpen());
    QQuickItem* remaining = nullptr;
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return (remaining = findInWindow("previewRemaining")) != nullptr; }, 2000));
    EXPECT_EQ(remaining->property("text").toString(),
        QStringLiteral("1 day to go — keep your streak alive to reveal this house."));
    EXPECT_EQ(findInWindow("previewTitle")->property("text").toString(), QStringLiteral("Unlocks at day 30"));

    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !model->previewOpen(); }, 2000));
    // It opens again after closing.
    click(QStringLiteral("node60"));
    EXPECT_TRUE(model->previewOpen());
    click(QStringLiteral("closeButton"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !model->previewOpen(); }, 2000));
}

TEST_F(HomePageX11Test, StartButtonWithoutAHostOpensTheBlockingSheet)
{
    EXPECT_EQ(findInWindow("buttonLabel")->property("text").toString(), QStringLiteral("Start blocking"));
    click(QStringLiteral("startButton"));
    EXPECT_TRUE(home()->showFocus());
    QObject* sheet = m_view->rootObject()->findChild<QObject*>(QStringLiteral("focusSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return sheet->property("opened").toBool(); }, 3000));
    // Escape closes what the blocking page has open on top first, then the sheet.
    for (int i = 0; i < 4 && home()->showFocus(); ++i) {
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        testsupport::waitUntil([&] { return !home()->showFocus(); }, 500);
    }
    EXPECT_FALSE(home()->showFocus());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !sheet->property("visible").toBool(); }, 3000));
}

// The smallest window with a note just written and a cooldown running before
// a schedule begins: the note shows, the button names only what the cooldown
// blocks now, and the button is in view once the page is scrolled to its end.
TEST_F(HomePageX11Test, InTheSmallestWindowTheNoteAndTheCooldownShowAndTheButtonIsReachable)
{
    m_view->resize(900, 600);
    ASSERT_FALSE(
        QCoro::waitFor(MacLocalProfile::shared().saveReason(QStringLiteral("For my kids"), UserManager::shared())));
    // Switched off at 12:50; Sleep Mode (13:00 to 07:00, Steam and Firefox)
    // has not begun.
    storeBlocklist({ kFirefox }, { QStringLiteral("reddit.com") });
    storeSchedules({ schedule("Sleep Mode", 13, 7, { 0, 1, 2, 3, 4, 5, 6 }, { kSteam, kFirefox }) });
    advance(50 * 60);
    ASSERT_FALSE(MacProtectionEngine::shared().turnOnAppBlocking());
    ASSERT_TRUE(MacProtectionEngine::shared().turnOffAppBlocking());
    home()->tick();

    const auto text = [this](const char* name) {
        QQuickItem* item = findInWindow(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    };
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return text("buttonLabel") == QStringLiteral("Blocking Firefox + 1 site · 15m left");
    })) << text("buttonLabel").toStdString();
    EXPECT_EQ(text("quote"), QStringLiteral("“For my kids”"));
    EXPECT_EQ(enforcement::MacShieldView::cachedPersonalWhy(), QStringLiteral("For my kids"));

    auto* scroll = findInWindow(QStringLiteral("homeScroll"));
    ASSERT_TRUE(scroll);
    scroll->setProperty("contentY", std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
    testsupport::settle(60);
    QQuickItem* button = findInWindow(QStringLiteral("startButton"));
    ASSERT_TRUE(button);
    const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), 600);
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), 900);
}

} // namespace
