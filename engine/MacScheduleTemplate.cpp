/*
 * Supplies the ready-made schedules and picks an icon name from words in a schedule's name. The
 * catalogue is built on the first call and kept, so its random ids and the returned reference stay
 * valid until exit. The icon search is independent of it and uses its own ordered word table.
 */
#include "MacScheduleTemplate.h"

#include <QStringList>

const QList<MacScheduleTemplate>& MacScheduleTemplate::all()
{
    static const QList<MacScheduleTemplate> catalogue = [] {
        // Days run from 0 for Sunday to 6 for Saturday, unlike QDate::dayOfWeek, where Sunday is
        // 7.
        const QSet<int> weekdays { 1, 2, 3, 4, 5 };
        const QSet<int> everyDay { 0, 1, 2, 3, 4, 5, 6 };
        const QSet<int> weekends { 0, 6 };
        auto preset = [](const char* name, const char* emoji, const char* icon, const char* symbol,
                          const char* subtitle, int start, int end, const QSet<int>& days) {
            return MacScheduleTemplate { QUuid::createUuid(), QString::fromUtf8(name), QString::fromUtf8(emoji),
                QString::fromUtf8(icon), QString::fromUtf8(symbol), QString::fromUtf8(subtitle), start, end, days };
        };
        // The "all day" presets close at 23:00: an hour ending at 24 does not exist.
        return QList<MacScheduleTemplate> {
            preset("Morning Focus", "\U0001F305", "MomentSun3D", "sunrise.fill", "Weekdays, 6am \u2013 12pm", 6, 12,
                weekdays),
            preset("Sleep Mode", "\U0001F319", "ProtectMoon3D", "moon.stars.fill", "Every day, 10pm \u2013 7am", 22, 7,
                everyDay),
            preset("Study Session", "\U0001F4DA", "MomentLaptop3D", "book.fill", "Weekdays, 9am \u2013 5pm", 9, 17,
                weekdays),
            preset("Weekend Detox", "\U0001F33F", "ProtectLeaf3D", "leaf.fill", "Weekends, all day", 0, 23, weekends),
            preset("Cold Turkey", "\U0001F525", "MomentBolt3D", "flame.fill", "Every day, all day", 0, 23, everyDay),
        };
    }();
    return catalogue;
}

QString scheduleIconName(const QString& name)
{
    const QString lower = name.toLower();
    struct Rule {
        QStringList words;
        const char* icon;
    };
    // Words must be lowercase, since they are compared with the lowercased name. Order matters
    // because the first hit wins: "Weekend work" matches "work" in the third rule and gets the
    // laptop, not the leaf of the fourth.
    static const Rule rules[] = {
        { { "morning", "sun" }, "MomentSun3D" },
        { { "sleep", "night", "bed" }, "ProtectMoon3D" },
        { { "study", "work", "deep" }, "MomentLaptop3D" },
        { { "weekend", "detox" }, "ProtectLeaf3D" },
        { { "cold", "turkey", "all day" }, "MomentBolt3D" },
    };
    for (const Rule& rule : rules)
        for (const QString& word : rule.words)
            if (lower.contains(word))
                return QString::fromLatin1(rule.icon);
    return QStringLiteral("PlanClock3D");
}
