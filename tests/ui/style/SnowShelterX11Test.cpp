// The window's snowfall in December with the winter switch on, under glass
// surfaces: no flake shows through the glass, on the OpenGL renderer and on
// the software one, falling or still (reduce motion), also after the glass
// moved while the still snow had no reason of its own to be drawn again.
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/QmlPage.h"
#include "support/TestEnvironment.h"
#include "ui/style/WinterTheme.h"

#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Glass over the left half, inside a clipping viewport, so the glass
// reaches further than what it can cover; a hidden glass over the right
// half covers nothing.
const char* const kScene = R"(
import QtQuick
import Quorvanel.Style
Rectangle {
    width: 600; height: 400
    color: "black"
    property alias still: snow.reduceMotion
    property alias viewportX: viewport.x
    HolidaySnowfall { id: snow; anchors.fill: parent }
    Item {
        id: viewport
        width: 300; height: 400
        clip: true
        SnowShelter { x: 40; width: 600; height: 400; radius: 16 }
    }
    SnowShelter { x: 300; width: 300; height: 400; visible: false }
}
)";

class SnowShelterX11Test : public testsupport::IsolatedHome {
protected:
    void TearDown() override
    {
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }

    // Pixels brighter than the sky's faint glow in columns [left, right),
    // away from the top and bottom rows where the glass has round corners.
    static int flakePixels(const QImage& image, int left, int right)
    {
        int count = 0;
        for (int y = 20; y < image.height() - 20; ++y)
            for (int x = left; x < right; ++x)
                count += image.pixelColor(x, y).lightness() > 40;
        return count;
    }

    void run(QSGRendererInterface::GraphicsApi api)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
        QQuickWindow::setGraphicsApi(api);
        platform::Clock::setNow(QDateTime(QDate(2026, 12, 20), QTime(19, 30)));
        platform::UserDefaults::standard().setBool(kWinterThemeKey, true);
        WinterTheme::shared().reload();
        ASSERT_TRUE(WinterTheme::shared().isActive());

        const auto page = testsupport::showQmlScene(kScene, QSize(600, 400));
        auto* scene = page.item();
        ASSERT_TRUE(scene);
        QQuickView& view = *page.view;

        for (const bool still : { false, true }) {
            scene->setProperty("still", still);
            scene->setProperty("viewportX", 0);
            QTest::qWait(200);
            const QImage image = view.grabWindow();
            EXPECT_EQ(flakePixels(image, 60, 296), 0) << "behind the glass, still " << still;
            EXPECT_GT(flakePixels(image, 304, 600), 20) << "beside it, still " << still;
        }
        // Still snow is drawn once a minute; moving the glass draws it again.
        scene->setProperty("viewportX", 300);
        QTest::qWait(200);
        const QImage moved = view.grabWindow();
        EXPECT_GT(flakePixels(moved, 0, 296), 20) << "where the glass was";
        EXPECT_EQ(flakePixels(moved, 360, 596), 0) << "where it is now";
    }
};

TEST_F(SnowShelterX11Test, NoFlakeShowsThroughGlassOnOpenGL) { run(QSGRendererInterface::OpenGL); }

TEST_F(SnowShelterX11Test, NoFlakeShowsThroughGlassOnTheSoftwareRenderer) { run(QSGRendererInterface::Software); }

} // namespace
