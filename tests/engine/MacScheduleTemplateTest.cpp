/*
 * Pins the built-in schedule templates field by field, and the rule that picks an icon from a
 * schedule's name. The two are tied together: a template's name, put through scheduleIconName(),
 * must give the icon the template itself carries. Renaming a template or reordering the word tests
 * can therefore break the match.
 */
#include "engine/MacScheduleTemplate.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

TEST(MacScheduleTemplateTest, CatalogueInOrderWithStableIds)
{
    const auto& all = MacScheduleTemplate::all();
    ASSERT_EQ(all.size(), 5);
    // The subtitle is text of its own, so it must be changed together with the hours and days. The
    // "all day" rows run from 0 to 23, and as the end hour is not included they leave out the hour
    // from 23:00.
    const struct {
        const char* name;
        const char* emoji;
        const char* icon;
        const char* symbol;
        const char* subtitle;
        int start, end;
        QSet<int> days;
    } expected[] = {
        { "Morning Focus", "\U0001F305", "MomentSun3D", "sunrise.fill", "Weekdays, 6am \u2013 12pm", 6, 12,
            { 1, 2, 3, 4, 5 } },
        { "Sleep Mode", "\U0001F319", "ProtectMoon3D", "moon.stars.fill", "Every day, 10pm \u2013 7am", 22, 7,
            { 0, 1, 2, 3, 4, 5, 6 } },
        { "Study Session", "\U0001F4DA", "MomentLaptop3D", "book.fill", "Weekdays, 9am \u2013 5pm", 9, 17,
            { 1, 2, 3, 4, 5 } },
        { "Weekend Detox", "\U0001F33F", "ProtectLeaf3D", "leaf.fill", "Weekends, all day", 0, 23, { 0, 6 } },
        { "Cold Turkey", "\U0001F525", "MomentBolt3D", "flame.fill", "Every day, all day", 0, 23,
            { 0, 1, 2, 3, 4, 5, 6 } },
    };
    QSet<QUuid> ids;
    for (int i = 0; i < 5; ++i) {
        const auto& t = all[i];
        const auto& e = expected[i];
        EXPECT_EQ(t.name, QString::fromUtf8(e.name));
        EXPECT_EQ(t.emoji, QString::fromUtf8(e.emoji));
        EXPECT_EQ(t.icon3D, QString::fromUtf8(e.icon));
        EXPECT_EQ(t.systemImage, QString::fromUtf8(e.symbol));
        EXPECT_EQ(t.subtitle, QString::fromUtf8(e.subtitle));
        EXPECT_EQ(t.startHour, e.start);
        EXPECT_EQ(t.endHour, e.end);
        EXPECT_EQ(t.days, e.days);
        // A preset's own name picks its own icon.
        EXPECT_EQ(scheduleIconName(t.name), t.icon3D);
        ids.insert(t.id);
    }
    // A set drops duplicates, so five entries mean five different ids.
    EXPECT_EQ(ids.size(), 5);
    EXPECT_FALSE(ids.contains(QUuid()));
    // The same address means the list is not rebuilt for each call, which also keeps the ids
    // steady.
    EXPECT_EQ(&MacScheduleTemplate::all(), &all);
    EXPECT_EQ(MacScheduleTemplate::all()[0].id, all[0].id);
}

TEST(MacScheduleTemplateTest, IconFromTheFirstMatchingWord)
{
    // A word can match inside a longer one, as "sun" does in "Sunday", and capitals do not matter.
    // Names without a match, the empty one included, get the clock.
    const struct {
        const char* name;
        const char* icon;
    } cases[] = {
        { "Sunday detox", "MomentSun3D" }, // the sun test comes first
        { "Bedtime", "ProtectMoon3D" },
        { "Network break", "MomentLaptop3D" },
        { "ALL DAY", "MomentBolt3D" },
        { "Deep dive", "MomentLaptop3D" },
        { "Gym", "PlanClock3D" },
        { "", "PlanClock3D" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(scheduleIconName(QString::fromUtf8(c.name)), QString::fromLatin1(c.icon)) << c.name;
}

} // namespace
