// The gallery's "controls" and "winter" sheets drawn on the X server (the
// glass needs OpenGL: Xvfb with Mesa llvmpipe), checked by a few pixels
// that prove each state.
#include "tools/screens/GalleryRenderer.h"
#include "tools/screens/ScreenGallery.h"

#include "platform/Clock.h"
#include "support/GalleryDraw.h"
#include "support/TestEnvironment.h"
#include "ui/style/GarlandGeometry.h"

#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)

namespace {

class GlassGalleryX11Test : public testsupport::IsolatedHome {
protected:
    void TearDown() override
    {
        platform::Clock::useSystemTime();
        IsolatedHome::TearDown();
    }
    // Draws a state; the picture and the renderer (for item positions).
    static std::unique_ptr<GalleryRenderer> draw(const char* name) { return testsupport::drawGalleryState(name); }
    static QColor at(const QImage& image, QPointF p) { return image.pixelColor(p.toPoint()); }
    static QPointF scenePoint(GalleryRenderer& r, const char* item, QPointF local)
    {
        QQuickItem* i = r.item(QString::fromLatin1(item));
        EXPECT_NE(i, nullptr) << item;
        return i ? i->mapToScene(local) : QPointF();
    }
};

TEST_F(GlassGalleryX11Test, ControlsShowTheSwitchColoursAndTheLens)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    auto r = draw("controls-glass");
    ASSERT_TRUE(r);
    const QImage image = r->grab();

    // Off: a deep blue track with a white thumb at its left end.
    const QColor offTrack = at(image, scenePoint(*r, "toggleOff", { 44, 17 }));
    EXPECT_GT(offTrack.blue(), offTrack.red() + 30) << offTrack.name().toStdString();
    EXPECT_LT(offTrack.red(), 70);
    const QColor offThumb = at(image, scenePoint(*r, "toggleOff", { 16.5, 17 }));
    EXPECT_GT(offThumb.lightness(), 220) << offThumb.name().toStdString();
    // On: a peach track, the thumb at the right end.
    const QColor onTrack = at(image, scenePoint(*r, "toggleOn", { 8, 17 }));
    EXPECT_GT(onTrack.red(), 200) << onTrack.name().toStdString();
    EXPECT_GT(onTrack.red(), onTrack.blue() + 50);
    EXPECT_GT(at(image, scenePoint(*r, "toggleOn", { 37.5, 17 })).lightness(), 220);

    // The lens on each bar's own segment: its rim is brighter than the
    // plain strip at the same place on the other bars.
    for (int lensOn = 0; lensOn < 3; ++lensOn) {
        const QByteArray self = "bar" + QByteArray::number(lensOn);
        const QByteArray other = "bar" + QByteArray::number((lensOn + 1) % 3);
        // Near the lens's upper left rim, where the rim light is strongest.
        const QPointF rim(4 + lensOn * (412.0 / 3) + 8, 6);
        const int withLens = at(image, scenePoint(*r, self.constData(), rim)).lightness();
        const int without = at(image, scenePoint(*r, other.constData(), rim)).lightness();
        EXPECT_GT(withLens, without + 30) << lensOn;
    }
    // The popover is open below its trigger.
    QQuickItem* picker = r->item(QStringLiteral("picker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->property("isOpen").toBool());
}

TEST_F(GlassGalleryX11Test, WinterDecorationsShowOnlyInSeasonWithTheSwitchOn)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    struct Look {
        int snowOnButton, bulbRed;
    };
    auto look = [&](const char* name) {
        auto r = draw(name);
        Look l { 0, 0 };
        if (!r)
            return l;
        const QImage image = r->grab();
        // The crest sits on the button's top edge, in its middle.
        l.snowOnButton = at(image, scenePoint(*r, "mainButton", { 120, -2 })).lightness();
        // The garland's first bulb is red.
        const auto first = garlandgeometry::bulbs(1100).at(0);
        EXPECT_EQ(first.colourIndex, 0);
        l.bulbRed = at(image, first.position + QPointF(0, 8)).red();
        return l;
    };
    const Look on = look("winter-on"), off = look("winter-off"), january = look("winter-january");
    EXPECT_GT(on.snowOnButton, 200);
    EXPECT_GT(on.bulbRed, 180);
    for (const Look& none : { off, january }) {
        EXPECT_LT(none.snowOnButton, 80);
        EXPECT_LT(none.bulbRed, 60);
    }
}

} // namespace
