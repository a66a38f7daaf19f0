#pragma once

#include <QString>

// The streak of days clean grows a house through five stages; these rules tie
// a streak to its picture. The milestones are the days 0, 7, 30, 60 and 90.

// "house_0" below 7 days (also for a negative count), then "house_7",
// "house_30", "house_60" and "house_90" from those days on.
QString houseImageName(int days);
// The milestone a reset streak falls back to: the one just below the highest
// reached (below 30 days the bare island, 0).
int fallbackHouseFloorDay(int days);
// The stage (0 to 4) a picture name stands for, by exact name; anything else,
// a winter name included, is stage 0.
int houseStage(const QString& phaseName);
