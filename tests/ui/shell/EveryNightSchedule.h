#pragma once

#include "engine/MacSchedule.h"

#include <QUuid>

// "Sleep Mode" every day of the week over the given hours for the given apps,
// as the tray panel's tests store it.
inline MacSchedule everyNightSchedule(int startHour, int endHour, const QStringList& appIds)
{
    MacSchedule night;
    night.id = QUuid::createUuid();
    night.name = QStringLiteral("Sleep Mode");
    night.startHour = startHour;
    night.endHour = endHour;
    night.days = { 0, 1, 2, 3, 4, 5, 6 };
    night.appBundleIDs = QSet<QString>(appIds.begin(), appIds.end());
    return night;
}
