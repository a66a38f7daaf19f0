#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The winter look, from 25 November to 15 January, while its switch is on.

inline const QString kWinterThemeKey = QStringLiteral("mac.holiday.winterThemeEnabled.v1");

bool isHolidaySeason(const QDate& date);
// Out of season always false; in season the override when given, else the
// stored switch when it holds a Boolean, else true.
bool isWinterThemeActive(std::optional<bool> override, const QDateTime& date);
// The snowy picture for a house picture name while the look is active; any
// other name, and every name out of season, unchanged.
QString seasonalHouseImageName(const QString& name, std::optional<bool> override, const QDateTime& date);
