// The shell's gallery states drawn on the X server, checked by the items and
// pixels that prove each state.
#include "tools/screens/GalleryRenderer.h"
#include "tools/screens/ScreenGallery.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "support/GalleryDraw.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Nothing in the code refers to a static QML plugin by name, so without these lines the linker
// could leave it out and its QML import would fail.
Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)
Q_IMPORT_QML_PLUGIN(Quorvanel_ShellPlugin)

namespace {

class ShellGalleryX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        // GTEST_SKIP leaves SetUp at once. The test body is then passed over, but TearDown still
        // runs, so it must not rely on the loading below.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        // Each state starts from the fresh store, as in its own gallery process.
        MacBlocklistManager::shared().load();
        // These shared objects live as long as the process, so what an earlier test left in memory
        // is replaced from the store here. IsolatedHome::SetUp() has to run first, or the store
        // would not be this test's own.
        MacProtectionEngine::shared().restoreFromDefaults();
    }
    void TearDown() override
    {
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }
    static std::unique_ptr<GalleryRenderer> draw(const char* name) { return testsupport::drawGalleryState(name); }
    // False for a name that is not found as well as for a hidden or flat item. isVisible() also
    // takes the parents into account, so an item inside a hidden page does not count as shown.
    static bool shown(GalleryRenderer& r, const char* name)
    {
        QQuickItem* item = r.item(QString::fromLatin1(name));
        return item && item->isVisible() && item->height() > 0;
    }
};

TEST_F(ShellGalleryX11Test, HomeShowsTheRunningBlocksCountdown)
{
    auto home = draw("main-home");
    ASSERT_TRUE(home);
    QQuickItem* pill = home->item(QStringLiteral("statusPillText"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->property("text").toString(), QStringLiteral("25:00"));
}

// Each section's page is loaded in turn into one loader: a page after the
// first must not come up empty.
TEST_F(ShellGalleryX11Test, EverySectionShowsItsOwnPage)
{
    const struct {
        const char* state;
        const char* page;
    } sections[]
        = { { "main-home", "homePage" }, { "main-progress", "progressPage" }, { "main-settings", "settingsPage" } };
    for (const auto& s : sections) {
        auto window = draw(s.state);
        ASSERT_TRUE(window) << s.state;
        EXPECT_TRUE(shown(*window, s.page)) << s.state;
    }
}

TEST_F(ShellGalleryX11Test, HelpSheetHasItsSecondQuestionOpen)
{
    auto help = draw("main-help-open");
    ASSERT_TRUE(help);
    QQuickItem* sheet = help->item(QStringLiteral("helpSheet"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    // The model is reached as a bare QObject through the sheet's property, so its header is not
    // needed here. Positions count from zero: 1 is the second question.
    auto* faq = sheet->property("faq").value<QObject*>();
    ASSERT_NE(faq, nullptr);
    EXPECT_EQ(faq->property("expanded").value<QList<int>>(), QList<int> { 1 });
}

TEST_F(ShellGalleryX11Test, CleanupSheetShowsItsAccentButton)
{
    auto cleanup = draw("main-hosts-cleanup");
    ASSERT_TRUE(cleanup);
    QQuickItem* remove = cleanup->item(QStringLiteral("removeOldEntries"));
    ASSERT_NE(remove, nullptr);
    // Takes one pixel 12 units in from the button's top left corner. The scene position is used
    // directly as a position in the picture, which holds while one unit is one pixel.
    const QColor button = cleanup->grab().pixelColor(remove->mapToScene(QPointF(12, 12)).toPoint());
    // Bounds instead of an exact colour, yet no grey passes: a grey with red at 210 has blue at
    // 210 too and fails the second check.
    EXPECT_GT(button.red(), 200) << "the primary button is the accent colour";
    EXPECT_LT(button.blue(), 180);
}

// The sheet comes up by the window's own start-up step, its body the warning
// with the agent's cause (not an empty line under the title).
TEST_F(ShellGalleryX11Test, EnforcerWarningShowsItsTextWithTheCause)
{
    auto window = draw("main-enforcer-warning");
    ASSERT_TRUE(window);
    ASSERT_TRUE(shown(*window, "enforcerWarningSheet"));
    QStringList texts;
    // Walks the sheet's items level by level, taking from the front and adding children at the
    // back. childItems() follows the visual tree, so items made by a loader or repeater are found
    // whichever object owns them.
    QList<QQuickItem*> queue { window->item(QStringLiteral("enforcerWarningSheet")) };
    while (!queue.isEmpty()) {
        QQuickItem* item = queue.takeFirst();
        // property() gives an invalid value for an item without a text, which keeps plain
        // containers out of the list. Their children are still walked.
        if (item->isVisible() && item->height() > 0 && item->property("text").isValid())
            texts << item->property("text").toString();
        queue << item->childItems();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("BACKGROUND BLOCKER IS OFF"))) << texts.join(u'|').toStdString();
    // The title must match as a whole, but the body only by its beginning, which ends just before
    // the name of what could not be opened.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
        return t.startsWith(QStringLiteral("Quorvanel's background blocker cannot start: cannot open "));
    })) << texts.join(u'|').toStdString();
}

TEST_F(ShellGalleryX11Test, PanelDuringAQuickBlockShowsTheStatusCard)
{
    auto quick = draw("panel-quick-block");
    ASSERT_TRUE(quick);
    EXPECT_TRUE(shown(*quick, "panelStatusCard"));
    // The two cards exclude each other: a running block puts the status card in place of the one
    // for starting a block.
    EXPECT_FALSE(shown(*quick, "panelQuickBlockCard"));
}

TEST_F(ShellGalleryX11Test, PanelInStrictModeShowsTheStrictRow)
{
    auto strict = draw("panel-strict");
    ASSERT_TRUE(strict);
    // The row may come up only after draw() has returned, so the check is repeated for up to 3000
    // ms.
    EXPECT_TRUE(testsupport::waitUntil([&] { return shown(*strict, "panelStrictRow"); }, 3000));
}

} // namespace
