// Animations that only draw stop while their window cannot be seen
// (minimised, hidden, covered whole by another window) or they are hidden
// themselves, and start again when seen: the winter snowfall, the star field,
// the tiled night sky, a clock on the shared ticker and a QML animation bound
// to DrawingGate.allowed, in a real window on the X server, with the frames
// the window draws counted.
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"
#include "ui/style/HolidaySnowfall.h"
#include "ui/style/NightSky.h"
#include "ui/style/NightSkyStars.h"
#include "ui/style/WinterTheme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char* const kGateScene = R"(
import QtQuick
import Quorvanel.Style
Item {
    width: 400; height: 300
    property alias spinning: spin.running
    property alias snowShown: snow.visible
    property alias clockRunning: clock.running
    property int ticks: 0
    NightSky { objectName: "sky"; anchors.fill: parent; winter: 1 }
    FrameClock { id: clock; running: DrawingGate.allowed; onTicked: ticks++ }
    NightSkyStars { objectName: "stars"; anchors.fill: parent }
    HolidaySnowfall { id: snow; objectName: "snow"; anchors.fill: parent }
    Rectangle {
        width: 20; height: 20; color: "white"
        NumberAnimation on rotation {
            id: spin
            running: DrawingGate.allowed
            from: 0; to: 360; duration: 1000; loops: Animation.Infinite
        }
    }
}
)";

class DrawingGateX11Test : public testsupport::IsolatedHome {
protected:
    void TearDown() override
    {
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }
};

TEST_F(DrawingGateX11Test, AnimationsStopOutOfSightAndResumeWhenSeen)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    platform::Clock::setNow(QDateTime(QDate(2026, 12, 20), QTime(19, 30)));
    platform::UserDefaults::standard().setBool(kWinterThemeKey, true);
    WinterTheme::shared().reload();

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(kGateScene, QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* scene = qobject_cast<QQuickItem*>(made.get());
    scene->setParentItem(view.contentItem());
    auto* snow = scene->findChild<HolidaySnowfall*>(QStringLiteral("snow"));
    auto* stars = scene->findChild<NightSkyStars*>(QStringLiteral("stars"));
    auto* sky = scene->findChild<NightSky*>(QStringLiteral("sky"));
    ASSERT_TRUE(snow && stars && sky);
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    const auto framesOver = [&frames](int ms) {
        QTest::qWait(100); // a frame already asked for may still come
        frames = 0;
        QTest::qWait(ms);
        return frames;
    };
    const auto animating = [&] {
        return snow->isAnimating() && stars->isAnimating() && sky->isAnimating() && scene->property("spinning").toBool()
            && scene->property("clockRunning").toBool();
    };
    const auto still = [&] {
        return !snow->isAnimating() && !stars->isAnimating() && !sky->isAnimating()
            && !scene->property("spinning").toBool() && !scene->property("clockRunning").toBool();
    };

    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(animating());
    const int ticksBefore = scene->property("ticks").toInt();
    EXPECT_GT(framesOver(500), 3) << "seen, the snow falls";
    EXPECT_GT(scene->property("ticks").toInt() - ticksBefore, 3) << "seen, the clock ticks";

    view.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isExposed(); }, 5000)) << "the window manager did not minimise";
    EXPECT_TRUE(QTest::qWaitFor(still, 2000)) << "minimised";
    EXPECT_EQ(framesOver(500), 0) << "minimised";

    view.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(QTest::qWaitFor(animating, 2000)) << "shown again";
    EXPECT_GT(framesOver(500), 3) << "shown again";

    view.hide();
    EXPECT_TRUE(QTest::qWaitFor(still, 2000)) << "hidden";
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(QTest::qWaitFor(animating, 2000)) << "shown after hiding";

    // Another window over the whole of it, as a maximised browser would be.
    QRasterWindow cover;
    cover.setFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    cover.setGeometry(view.screen()->geometry());
    cover.show();
    EXPECT_TRUE(QTest::qWaitFor(still, 5000)) << "covered whole";
    EXPECT_EQ(framesOver(500), 0) << "covered whole";
    cover.setGeometry(view.geometry().adjusted(0, 0, -40, -40));
    EXPECT_TRUE(QTest::qWaitFor(animating, 5000)) << "covered in part";
    cover.hide();
    EXPECT_TRUE(QTest::qWaitFor(animating, 2000)) << "uncovered";
    EXPECT_GT(framesOver(500), 3) << "uncovered";

    // An item hidden on its own stops too; the rest of the window goes on.
    scene->setProperty("snowShown", false);
    EXPECT_FALSE(snow->isAnimating());
    EXPECT_TRUE(stars->isAnimating());
    scene->setProperty("snowShown", true);
    EXPECT_TRUE(snow->isAnimating());
}

} // namespace
