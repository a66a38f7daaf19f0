/*
 * Offers a fixed row of block lengths and maps the length stored by the screen model onto it.
 * Nothing is cached here: selectedIndex and storedLabel read the screen each time, and select
 * writes straight back to it. Without a screen there is no selection, no label and no write.
 */
#include "QuickBlockDurationCardModel.h"

#include "FocusScreenModel.h"

#include "engine/DurationText.h"

#include <QVariantMap>

namespace {
// The position in this list is the segment index, and 0 is the entry for no time limit.
const QList<int> kQuickChoices { 15, 30, 45, 60, 0 };
}

QuickBlockDurationCardModel::QuickBlockDurationCardModel(QObject* parent)
    : FocusCardModel(parent)
{
}

QVariantList QuickBlockDurationCardModel::choices()
{
    QVariantList list;
    for (const int minutes : kQuickChoices) {
        const QString label = minutes == 0 ? QStringLiteral("Until off")
            : minutes <= 59                ? QString::number(minutes) + QLatin1Char('m')
                                           : QStringLiteral("1h");
        list.append(QVariantMap { { QStringLiteral("minutes"), minutes }, { QStringLiteral("label"), label } });
    }
    return list;
}

int QuickBlockDurationCardModel::selectedIndex() const
{
    return m_screen ? int(kQuickChoices.indexOf(m_screen->quickBlockDefaultMinutes())) : -1;
}

QString QuickBlockDurationCardModel::storedLabel() const
{
    // A stored 25 matches no segment and gets its own label; a stored 30 is already marked at
    // index 1.
    if (!m_screen || selectedIndex() >= 0)
        return {};
    const int minutes = m_screen->quickBlockDefaultMinutes();
    // Below one minute Start turns blocking on until it is turned off.
    return minutes >= 1 ? durationText(minutes) : QStringLiteral("Until off");
}

void QuickBlockDurationCardModel::select(int minutes)
{
    if (!m_screen)
        return;
    m_screen->setQuickBlockDefaultMinutes(minutes);
    m_screen->setHint(std::nullopt);
}
