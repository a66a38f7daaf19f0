// The website screens' gallery states drawn on the X server, checked by the
// items and pixels that prove each state.
#include "tools/screens/GalleryRenderer.h"
#include "tools/screens/ScreenGallery.h"

#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "platform/SystemExtensionManager.h"
#include "support/GalleryDraw.h"
#include "support/StandInHooks.h"
#include "support/TestEnvironment.h"
#include "webblock/MacContentFilterManager.h"

#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Draws named gallery states and reads the result back by object name. A test calls draw() for a
// state, then asks text() and shown() about its items, or grabs the picture and looks at pixels.
// The renderer owns the scene, so items taken from it are valid only while it lives.
class WebsiteGalleryX11Test : public testsupport::IsolatedHome {
protected:
    // The engine's services from the layers above do nothing here.
    testsupport::StandInHooks m_standIns;

    void SetUp() override
    {
        IsolatedHome::SetUp();
        // Checked after the base SetUp(), because GoogleTest calls TearDown() for a skipped test
        // too and the base part then has its match.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        // The managers are shared by the whole process; reading them again from the new private
        // store drops what an earlier test left in them.
        MacProtectionEngine::shared().restoreFromDefaults();
        MacContentProtectionManager::shared().restoreAsAtStart();
    }
    // Waits for the filter's work to end before removing the runner and host it may be using, then
    // gives the clock back to the system. A drawn state may have replaced these, so they are
    // cleared whether or not the test touched them.
    void TearDown() override
    {
        auto& filter = webblock::MacContentFilterManager::shared();
        testsupport::waitUntil([&filter] { return !filter.isWorking() && !filter.isInitialSyncRunning(); }, 5000);
        filter.setLocationForTesting(webblock::MacContentFilterManager::Location { true, false });
        platform::SystemExtensionManager::shared().setRunner({});
        platform::SystemExtensionManager::shared().setHostForTesting(std::nullopt);
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }
    static std::unique_ptr<GalleryRenderer> draw(const char* name) { return testsupport::drawGalleryState(name); }
    // Returns "<hidden>" for an item that is missing or not visible, which keeps that case apart
    // from a visible item with empty text. Opacity plays no part here, unlike in shown().
    static QString text(GalleryRenderer& r, const char* name)
    {
        QQuickItem* item = r.item(QString::fromLatin1(name));
        return item && item->isVisible() ? item->property("text").toString() : QStringLiteral("<hidden>");
    }
    // Also asks for an opacity above 0.5, so an item that is fading out, or faded but still in the
    // scene, counts as gone.
    static bool shown(GalleryRenderer& r, const char* name)
    {
        QQuickItem* item = r.item(QString::fromLatin1(name));
        return item && item->isVisible() && item->opacity() > 0.5;
    }
};

TEST_F(WebsiteGalleryX11Test, SetupStepsWaitForThePromptAndDoneShowsTheGreenCheck)
{
    {
        auto steps = draw("website-setup-steps");
        ASSERT_TRUE(steps);
        EXPECT_TRUE(shown(*steps, "stepsPage"));
        EXPECT_TRUE(shown(*steps, "busyLine"));
        // The copy is in the right place in this state, so no button to move or relaunch it may
        // appear.
        EXPECT_FALSE(shown(*steps, "locationButton"));
    }
    auto done = draw("website-setup-done");
    ASSERT_TRUE(done);
    // A loaded machine may still be finding the service when the picture's
    // settling time is up.
    QQuickItem* page = done->item(QStringLiteral("donePage"));
    QQuickItem* steps = done->item(QStringLiteral("stepsPage"));
    ASSERT_TRUE(page && steps);
    // Full opacity and hidden steps mean that the change of page has ended. Grabbing earlier would
    // mix both pages and spoil the colour check.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->opacity() == 1.0 && !steps->isVisible(); }, 30000));
    const QImage picture = done->grab();
    // The badge's disc, left of its check mark.
    const QPointF disc = page->mapToScene(QPointF(page->width() / 2 - 22, 32));
    const QColor pixel = picture.pixelColor(disc.toPoint());
    // The tolerance of 12 allows for small differences in drawing: green may be 194 to 218 and red
    // 113 to 137, so the pixel is still clearly green.
    EXPECT_NEAR(pixel.green(), 0xCE, 12);
    EXPECT_NEAR(pixel.red(), 0x7D, 12);

    // The steps stay gone behind the done page, not only at first.
    for (int i = 0; i < 8; ++i) {
        testsupport::settle(250);
        EXPECT_FALSE(steps->isVisible()) << "after " << (i + 1) * 250 << " ms";
    }
}

// The password picture's path stays whole on one line both beside the steps
// (the default window) and below them (the smallest window).
TEST_F(WebsiteGalleryX11Test, BreadcrumbShowsEveryWordWithoutAnEllipsis)
{
    for (const char* state : { "website-setup-steps-service-stopped", "website-setup-steps-900x600" }) {
        SCOPED_TRACE(state);
        auto steps = draw(state);
        ASSERT_TRUE(steps);
        QQuickItem* crumbs = steps->item(QStringLiteral("breadcrumb"));
        ASSERT_TRUE(crumbs && crumbs->isVisible());
        QStringList words;
        // A std::function, because the lambda has to call itself. It goes through the children in
        // order and collects the texts as it meets them, so the words come out in tree order.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            // The class is matched by name, since QQuickText belongs to Qt's private headers.
            if (item->inherits("QQuickText")) {
                words << item->property("text").toString();
                // Text sets truncated when it had to cut or elide its content, which the text
                // property alone would not reveal: that still holds the full string.
                EXPECT_FALSE(item->property("truncated").toBool()) << words.last().toStdString();
                // Keeps the line from fitting merely because its font was shrunk until nobody
                // could read it.
                EXPECT_GE(item->property("font").value<QFont>().pixelSize(), 8);
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(crumbs);
        // Comparing the joined string checks the words, their order and their number together; an
        // extra text item in the path would fail it too.
        EXPECT_EQ(words.join(u'|'), QStringLiteral("Allow website blocking|Administrator password|Website filter"));
    }
}

TEST_F(WebsiteGalleryX11Test, TurnOffSheetCountsDownThenOffersTheTurnOff)
{
    {
        auto waiting = draw("website-turnoff-waiting");
        ASSERT_TRUE(waiting);
        // The countdown is given in hours and minutes, and the exact text is compared, so the
        // gallery state has to fix the time left.
        EXPECT_EQ(text(*waiting, "countdown"), QStringLiteral("18h 41m"));
        EXPECT_TRUE(shown(*waiting, "keepBlockingButton"));
        EXPECT_FALSE(shown(*waiting, "turnOffButton"));
    }
    auto over = draw("website-turnoff-wait-over");
    ASSERT_TRUE(over);
    EXPECT_EQ(text(*over, "title"), QStringLiteral("The wait is over."));
    EXPECT_TRUE(shown(*over, "turnOffButton"));
    // Once the wait is over, the countdown has to make room for the button that turns blocking
    // off.
    EXPECT_FALSE(shown(*over, "countdown"));
}

// Each drawn card offers the one repair that works in its state, and says
// what the last one did.
TEST_F(WebsiteGalleryX11Test, WarningCardOffersTheRepairOfEachHealth)
{
    // A row gives the start of the button's text and of the outcome line. Prefixes are used
    // because the endings vary, such as the folder name after "Move to ".
    const struct {
        const char* state;
        QString button; // empty: none
        QString outcomeStart; // empty: no outcome line
    } cases[] = {
        { "website-warning-programs-folder", QStringLiteral("Move to "), {} },
        { "website-warning-service-disabled", QStringLiteral("Turn on the filter service"), {} },
        { "website-warning-filter-turned-off", QStringLiteral("Turn filter on"), {} },
        { "website-warning-service-stopped", QStringLiteral("Start the filter service"), {} },
        { "website-warning-no-firewall-rules", QStringLiteral("Turn filter on"), {} },
        { "website-warning-no-systemd", QStringLiteral("Continue without website blocking"), {} },
        { "website-warning-no-systemd-continued", {}, {} },
        { "website-warning-service-stopped-prompt-closed", QStringLiteral("Start the filter service"),
            QStringLiteral("The password prompt was closed") },
        { "website-warning-service-stopped-start-failed", QStringLiteral("Start the filter service"),
            QStringLiteral("The website filter's service didn't start.\nsystemctl: Job for") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto card = draw(c.state);
        ASSERT_TRUE(card);
        EXPECT_TRUE(shown(*card, "filterWarningCard"));
        // An empty button string means that the button must not be shown, as in the state where
        // the user has already continued without the filter.
        EXPECT_EQ(shown(*card, "primaryAction"), !c.button.isEmpty());
        if (!c.button.isEmpty()) {
            EXPECT_TRUE(text(*card, "primaryAction").startsWith(c.button))
                << text(*card, "primaryAction").toStdString();
        }
        // With no outcome expected, text() has to answer "<hidden>"; comparing with an empty
        // prefix would accept whatever is there.
        EXPECT_TRUE(
            text(*card, "outcome").startsWith(c.outcomeStart.isEmpty() ? QStringLiteral("<hidden>") : c.outcomeStart))
            << text(*card, "outcome").toStdString();
    }
}

} // namespace
