// The home page on a real X server, driven by the mouse and keyboard over
// the real managers: a locked house opens its preview, Escape closes it, and
// without a host the start button opens the blocking page as a sheet.
#include "HomeFixture.h"
#include "support/QmlPage.h"

#include "ui/home/HomeViewModel.h"
#include "ui/home/MilestoneTrackModel.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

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

} // namespace
