/*
 * Matches a day count or a picture name against one table of five stages, whose rows must stay in
 * ascending order of first day for the day lookups to work.
 */
#include "HouseStage.h"

#include <array>

namespace {

struct Stage {
    int firstDay;
    const char* name;
};
constexpr std::array<Stage, 5> kStages { { { 0, "house_0" }, { 7, "house_7" }, { 30, "house_30" }, { 60, "house_60" },
    { 90, "house_90" } } };

} // namespace

QString houseImageName(int days)
{
    const char* name = kStages.front().name;
    for (const Stage& s : kStages)
        if (days >= s.firstDay)
            name = s.name;
    return QString::fromLatin1(name);
}

int fallbackHouseFloorDay(int days)
{
    int floor = 0;
    // The last match wins: 65 days ends at i = 3 and gives 30.
    for (size_t i = 1; i < kStages.size(); ++i)
        if (days >= kStages[i].firstDay)
            floor = kStages[i - 1].firstDay;
    return floor;
}

int houseStage(const QString& phaseName)
{
    for (size_t i = 1; i < kStages.size(); ++i)
        if (phaseName == QLatin1String(kStages[i].name))
            return int(i);
    return 0;
}
