// The snow crest drawn in bands shows what a painter draws of the same frame
// over the whole canvas, in a real window on the software renderer, while
// the cap builds up, while snow slides off and while a shake throws it off;
// a frame where nothing changed paints nothing, and a calm one only the cap.
#include "engine/WinterSeason.h"
#include "platform/Clock.h"
#include "platform/ReduceMotion.h"
#include "platform/UserDefaults.h"
#include "support/QmlPage.h"
#include "support/TestEnvironment.h"
#include "ui/style/HolidaySnowCrest.h"
#include "ui/style/SnowCrestGeometry.h"
#include "ui/style/StyleTime.h"
#include "ui/style/WinterTheme.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

// Named: the tests of a folder are compiled together.
namespace holidaysnowcresttest {

namespace crest = snowcrestgeometry;

// Off the pixel grid on purpose: the bands must land where the painter
// draws. The button is 480 x 60, as on Home.
const char* const kScene = R"(
import QtQuick
import Quorvanel.Style
Rectangle {
    width: 600; height: 300
    color: "#101426"
    Item {
        x: 60.4; y: 50.7; width: 480; height: 60
        HolidaySnowCrest { objectName: "crest"; x: -30; y: -34; width: 540; height: 192 }
    }
}
)";
const QColor kBackground(0x10, 0x14, 0x26);
constexpr double kButtonW = 480, kButtonH = 60;

QDateTime at(double referenceSeconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((referenceSeconds + 978307200.0) * 1000)));
}

struct Difference {
    int largest = 0, over = 0;
    QPoint worst;
};

// `over`: pixels further apart than `tolerance` in any channel.
Difference compare(const QImage& a, const QImage& b, int tolerance)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int v = std::max(
                { std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
            d.over += v > tolerance;
            if (v > d.largest) {
                d.largest = v;
                d.worst = QPoint(x, y);
            }
        }
    return d;
}

class HolidaySnowCrestX11Test : public testsupport::IsolatedHome {
protected:
    void SetUp() override
    {
        IsolatedHome::SetUp();
        platform::ReduceMotion::shared().setOverride(false);
        platform::UserDefaults::standard().setBool(kWinterThemeKey, true);
        platform::Clock::setNow(QDateTime(QDate(2026, 12, 20), QTime(19, 30)));
        WinterTheme::shared().reload();
    }
    void TearDown() override
    {
        platform::Clock::useSystemTime();
        platform::ReduceMotion::shared().setOverride(std::nullopt);
        IsolatedHome::TearDown();
    }

    std::unique_ptr<QQuickView> show()
    {
        const QString file = m_scene.filePath(QStringLiteral("Scene.qml"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(kScene) > 0);
        out.close();
        return testsupport::showQmlPage(QUrl::fromLocalFile(file).toString(), QSize(600, 300));
    }

    // Asks the crest for the frame of the clock's time and waits until the
    // window has drawn it.
    static void drawFrame(QQuickView& view, QQuickItem* item)
    {
        bool swapped = false;
        const auto hook = QObject::connect(&view, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
        item->update();
        EXPECT_TRUE(QTest::qWaitFor([&swapped] { return swapped; }, 3000));
        QObject::disconnect(hook);
    }

private:
    QTemporaryDir m_scene;
};

TEST_F(HolidaySnowCrestX11Test, BandsShowWhatThePainterDrawsWhileSnowBuildsSlidesAndShakesOff)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    auto view = show();
    ASSERT_TRUE(view);
    auto* crestItem = view->rootObject()->findChild<HolidaySnowCrest*>(QStringLiteral("crest"));
    ASSERT_TRUE(crestItem);

    // A calm moment, a zone's snow half way down below the button, then a
    // shake early and late, each with the cap as it is then.
    const double start = styletime::referenceSeconds();
    double sliding = start;
    for (double t = start; t < start + 20; t += 0.125) {
        const crest::Frame f = crest::frame(kButtonW, kButtonH, t, -1000, false);
        if (std::any_of(f.chunks.begin(), f.chunks.end(),
                [](const crest::Chunk& c) { return c.centre.y() > crest::kTopMargin + kButtonH + 30; })) {
            sliding = t;
            break;
        }
    }
    ASSERT_GT(sliding, start);
    double calm = start;
    while (!crest::frame(kButtonW, kButtonH, calm, -1000, false).slides.empty())
        calm += 0.125;
    struct Moment {
        const char* name;
        double t;
        bool shake;
    };
    const Moment moments[] = { { "calm", calm, false }, { "sliding", sliding, false }, { "shaken", calm + 30, true },
        { "late in the shake", calm + 31.5, false } };

    for (const Moment& m : moments) {
        platform::Clock::setNow(at(m.t - (m.shake ? 0.4 : 0)));
        if (m.shake)
            crestItem->setProperty("trigger", !crestItem->property("trigger").toBool());
        platform::Clock::setNow(at(m.t));
        drawFrame(*view, crestItem);
        const QImage shown = view->grabWindow().convertToFormat(QImage::Format_RGB32);

        QImage expected(shown.size(), QImage::Format_RGB32);
        expected.fill(kBackground);
        {
            QPainter painter(&expected);
            painter.translate(crestItem->mapToScene(QPointF(0, 0)));
            crestItem->paint(&painter);
        }
        // Where the fills' strips meet, a pixel may round a few levels apart.
        const Difference d = compare(shown, expected, 4);
        EXPECT_EQ(d.over, 0) << m.name << ": up to " << d.largest << " at " << d.worst.x() << "," << d.worst.y();

        // The moment shows what it is meant to: snow below the button or not.
        const int below = int(crestItem->mapToScene(QPointF(0, crest::kTopMargin + kButtonH + 4)).y());
        const QImage under = shown.copy(0, below, shown.width(), shown.height() - below);
        QImage empty(under.size(), QImage::Format_RGB32);
        empty.fill(kBackground);
        EXPECT_EQ(std::string(m.name) == "calm", under == empty) << m.name;
    }
}

TEST_F(HolidaySnowCrestX11Test, AFrameThatChangedNothingPaintsNothingAndACalmOneOnlyTheCap)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    double calm = styletime::referenceSeconds();
    while (!crest::frame(kButtonW, kButtonH, calm, -1000, false).slides.empty()
        || !crest::frame(kButtonW, kButtonH, calm + 0.125, -1000, false).slides.empty())
        calm += 0.125;
    platform::Clock::setNow(at(calm));
    auto view = show();
    ASSERT_TRUE(view);
    auto* crestItem = view->rootObject()->findChild<HolidaySnowCrest*>(QStringLiteral("crest"));
    ASSERT_TRUE(crestItem);
    drawFrame(*view, crestItem);

    const int first = crestItem->paintedBands();
    EXPECT_GE(first, 1);
    drawFrame(*view, crestItem);
    EXPECT_EQ(crestItem->paintedBands(), first) << "the same moment again";
    platform::Clock::setNow(at(calm + 0.125));
    drawFrame(*view, crestItem);
    EXPECT_EQ(crestItem->paintedBands(), first + 1) << "only the band with the cap and the flakes";

    // With reduce motion the crest stands still: a minute later it is the same.
    platform::ReduceMotion::shared().setOverride(true);
    drawFrame(*view, crestItem);
    const int still = crestItem->paintedBands();
    platform::Clock::setNow(at(calm + 60));
    drawFrame(*view, crestItem);
    EXPECT_EQ(crestItem->paintedBands(), still);
}

// The ridge is filled as a thin band instead of stroked with the pen: on
// the pixels it is the same line, but for a few pixels where a sharper turn
// near the ends is mitred where the pen bevels it.
TEST(HolidaySnowCrestRidgeTest, TheFilledBandLooksLikeTheStrokedLine)
{
    for (const qreal dpr : { 1.0, 2.0 })
        for (const double t : { 1000.0, 1004.3, 1011.9, 1020.6 }) {
            const crest::Frame f = crest::frame(kButtonW, kButtonH, t, -1000, false);
            const auto drawn = [&](auto draw) {
                QImage image(QSize(540, 192) * dpr, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
                image.fill(kBackground);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                draw(painter);
                return image;
            };
            const QImage stroked = drawn([&](QPainter& painter) {
                QPainterPath ridge(f.top.front());
                for (size_t i = 1; i < f.top.size(); ++i)
                    ridge.lineTo(f.top[i]);
                painter.strokePath(ridge, QPen(QColor(255, 255, 255, 242), 1.2));
            });
            const QImage filled = drawn([&](QPainter& painter) {
                const auto band = crest::ridgeBand(f.top, 1.2);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(255, 255, 255, 242));
                painter.drawPolygon(band.data(), int(band.size()), Qt::WindingFill);
            });
            const Difference d = compare(stroked, filled, 24);
            EXPECT_LE(d.over, 6) << "dpr " << dpr << ", t " << t << ": up to " << d.largest << " at " << d.worst.x()
                                 << "," << d.worst.y();
            EXPECT_LE(d.largest, 40);
        }
}

} // namespace holidaysnowcresttest
