// The shield's gallery states drawn on the X server, checked by the pixels
// and items that prove each: the garland and the cabin glow only in the
// winter season with the switch on, standing still with reduce motion.
#include "tools/screens/GalleryRenderer.h"

#include "platform/Clock.h"
#include "platform/ReduceMotion.h"
#include "support/GalleryDraw.h"
#include "support/TestEnvironment.h"
#include "ui/style/GarlandGeometry.h"

#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Quorvanel_StylePlugin)

namespace {

class ShieldGalleryX11Test : public testsupport::IsolatedHome {
protected:
    void TearDown() override
    {
        platform::Clock::useSystemTime();
        platform::ReduceMotion::shared().setOverride(std::nullopt);
        IsolatedHome::TearDown();
    }
};

TEST_F(ShieldGalleryX11Test, GarlandAndCabinGlowOnlyInTheWinterSeasonWithTheSwitchOn)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under scripts/with-session)";
    const struct {
        const char* state;
        bool winter, reduceMotion;
    } cases[] = {
        { "shield-summer", false, false },
        { "shield-winter", true, false },
        { "shield-winter-reduce-motion", true, true },
        { "shield-winter-switch-off", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto r = testsupport::drawGalleryState(c.state);
        ASSERT_TRUE(r);
        // A loaded machine may still be playing the entrance when the
        // picture's settling time is up.
        QQuickItem* card = r->item(QStringLiteral("card"));
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return card->parentItem()->opacity() == 1.0; }, 20000));
        const QImage image = r->grab();
        // The backdrop runs dark to the very edges: no light line frames it.
        for (const QPoint edge : { QPoint(image.width() / 2, 0), QPoint(0, image.height() / 2),
                 QPoint(image.width() - 1, image.height() / 2), QPoint(image.width() / 3, image.height() - 1) })
            EXPECT_LT(qGray(image.pixel(edge)), 40) << edge.x() << "," << edge.y();
        // The garland's first bulb is red; it hangs 6 points below the top.
        const auto first = garlandgeometry::bulbs(image.width()).at(0);
        const QColor bulb = image.pixelColor((first.position + QPointF(0, 6 + 8)).toPoint());
        if (c.winter)
            EXPECT_GT(bulb.red(), 180) << bulb.name().toStdString();
        else
            EXPECT_LT(bulb.red(), 60) << bulb.name().toStdString();
        QQuickItem* glow = r->item(QStringLiteral("cabinGlow"));
        ASSERT_NE(glow, nullptr);
        EXPECT_EQ(glow->property("shown").toBool(), c.winter);
        QObject* shield = r->root()->property("shield").value<QObject*>();
        ASSERT_NE(shield, nullptr);
        EXPECT_EQ(shield->property("houseImage").toString().endsWith("_snow"), c.winter);
        // With reduce motion the lights stand still (one frame a minute) and
        // the entrance is a short fade.
        QQuickItem* garland = r->item(QStringLiteral("garland"));
        ASSERT_NE(garland, nullptr);
        EXPECT_EQ(garland->property("reduceMotion").toBool(), c.reduceMotion);
        EXPECT_EQ(r->root()->property("introDuration").toInt(), c.reduceMotion ? 200 : 420);
    }
}

} // namespace
