// The window's sky drawn in tiles shows, to the pixel, what its layers drawn
// one over the other show: the still sky with the winter light, the stars,
// the falling snow and a screen's glow over them, in December with the winter
// switch on, on the software renderer in a real window (a step of rounding
// apart where a flake is blended at an opacity). A later frame paints
// again only the tiles where something changed, and still matches.
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"
#include "ui/style/NightSky.h"
#include "ui/style/WinterTheme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char* const kLayers = R"(
import QtQuick
import Quorvanel.Style
Item {
    width: 400; height: 300
    StillSky { anchors.fill: parent; winterLight: 1 }
    NightSkyStars { anchors.fill: parent }
    HolidaySnowfall { anchors.fill: parent }
    RadialGlow {
        anchors.fill: parent
        centre: Qt.point(200, 24); radius: 300; focalRadius: 20
        innerColor: Qt.rgba(1, 0.7, 0.5, 0.16); middleColor: Qt.rgba(0.2, 0.25, 0.63, 0.12)
    }
}
)";

const char* const kTiled = R"(
import QtQuick
import Quorvanel.Style
NightSky {
    width: 400; height: 300
    winter: 1
    glowCentre: Qt.point(200, 24); glowRadius: 300; glowFocalRadius: 20
    glowInnerColor: Qt.rgba(1, 0.7, 0.5, 0.16); glowMiddleColor: Qt.rgba(0.2, 0.25, 0.63, 0.12)
}
)";

class NightSkyX11Test : public testsupport::IsolatedHome {
protected:
    void TearDown() override
    {
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }

    // A window showing `qml`, drawn once.
    std::unique_ptr<QQuickView> show(const char* qml)
    {
        auto view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeViewToRootObject);
        QQmlComponent component(view->engine());
        component.setData(qml, QUrl());
        auto* root = qobject_cast<QQuickItem*>(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (!root)
            return nullptr;
        view->setContent(QUrl(), nullptr, root);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Draws every item again at the clock's time and waits for the frame.
    static QImage frame(QQuickView& view)
    {
        bool swapped = false;
        const auto hook = QObject::connect(&view, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
        const auto items = view.rootObject()->findChildren<QQuickItem*>();
        view.rootObject()->update();
        for (QQuickItem* item : items)
            item->update();
        EXPECT_TRUE(QTest::qWaitFor([&swapped] { return swapped; }, 3000));
        QObject::disconnect(hook);
        return view.grabWindow().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(NightSkyX11Test, TilesMatchTheLayersDrawnOverEachOtherFrameAfterFrame)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const QDateTime start(QDate(2026, 12, 20), QTime(19, 30));
    platform::Clock::setNow(start);
    platform::UserDefaults::standard().setBool(kWinterThemeKey, true);
    WinterTheme::shared().reload();
    ASSERT_TRUE(WinterTheme::shared().isActive());

    auto layers = show(kLayers);
    auto tiled = show(kTiled);
    ASSERT_TRUE(layers && tiled);
    auto* sky = qobject_cast<NightSky*>(tiled->rootObject());
    ASSERT_TRUE(sky);

    // Half a second apart, so the stars (twice a second) change too.
    for (int step = 0; step < 3; ++step) {
        platform::Clock::setNow(start.addMSecs(500 * step));
        const int painted = sky->paintedTiles();
        const QImage expected = frame(*layers);
        const QImage shown = frame(*tiled);
        ASSERT_EQ(shown.size(), expected.size());
        // A flake blended at an opacity may round one step apart.
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                differing += std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1
                    || std::abs(qBlue(a) - qBlue(b)) > 1;
            }
        }
        EXPECT_EQ(differing, 0) << "step " << step;
        if (step > 0) {
            const int tiles = ((399 / NightSky::kTile) + 1) * ((299 / NightSky::kTile) + 1);
            EXPECT_GT(sky->paintedTiles() - painted, 0) << "step " << step;
            EXPECT_LT(sky->paintedTiles() - painted, tiles) << "step " << step;
        }
    }
    // Then a snow frame apart, so the same tiles are painted again over what
    // the frames before left in them: each frame is what a sky drawn afresh
    // at that moment shows, to the bit.
    for (int step = 1; step <= 4; ++step) {
        platform::Clock::setNow(start.addMSecs(1000 + 83 * step));
        const QImage shown = frame(*tiled);
        auto fresh = show(kTiled);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(shown, frame(*fresh)) << "frame " << step;
    }
}

} // namespace
