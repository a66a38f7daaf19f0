/*
 * Holds the chosen number of days for the strict-mode sheet and derives its texts from it,
 * splitting the settings' lock summary into a lead line and the remaining lines.
 */
#include "StrictSheetModel.h"

#include "engine/MacFocusSessionSettings.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

StrictSheetModel::StrictSheetModel(QObject* parent)
    : QObject(parent)
{
}

void StrictSheetModel::setDays(int days)
{
    if (days == m_days)
        return;
    m_days = days;
    emit daysChanged();
}

QString StrictSheetModel::daysLabel(int days)
{
    return days == 1 ? QStringLiteral("1 day") : QString::number(days) + QStringLiteral(" days");
}

QVariantList StrictSheetModel::options()
{
    QVariantList list;
    for (const int days : { 1, 3, 7, 14, 30 })
        list.append(QVariantMap { { QStringLiteral("value"), days }, { QStringLiteral("label"), daysLabel(days) } });
    return list;
}

QString StrictSheetModel::leadLine() const
{
    const QStringList lines = MacFocusSessionSettings::shared().strictModeLockSummary(m_days);
    return lines.isEmpty() ? QString() : lines.first();
}

QStringList StrictSheetModel::detailLines() const
{
    return MacFocusSessionSettings::shared().strictModeLockSummary(m_days).mid(1);
}

int StrictSheetModel::pillColumns(double width)
{
    if (!std::isfinite(width) || width < 108)
        return 1;
    // Adding one gap to the width gives every column an equal 116: at 340 wide, 348 / 116 makes 3
    // columns, while 339 makes 2. Non-finite widths are turned away above because converting them
    // to int is undefined.
    return std::max(1, int(std::floor((width + 8) / (108 + 8))));
}
