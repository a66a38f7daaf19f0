#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

// The colour rule every screen uses and the seasonal house artwork names.
namespace stylecolors {

// Non-alphanumeric characters are trimmed from both ends; 6 hex digits are
// RRGGBB, 8 are AARRGGBB, anything else is opaque black.
QColor colorFromHex(const QString& hex);

QColor macNavy();
QColor macPeach();
QColor macCopper();
QColor macInk();
QColor macAccent();

QString houseImageName(int days);
// December, November from the 25th and January up to the 15th.
bool isWinterSeason(const QDate& date);
bool isWinterThemeActive(std::optional<bool> override, const QDateTime& date);
QString seasonalHouseImageName(const QString& name, std::optional<bool> override, const QDateTime& date);

inline const QString kWinterThemeKey = QStringLiteral("mac.holiday.winterThemeEnabled.v1");

} // namespace stylecolors
