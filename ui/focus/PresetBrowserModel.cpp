/*
 * Builds the card list and turns a card's index into the page to show: a preset's editor, the
 * custom editor or the grid. choose and back write both selection fields before they emit
 * pageChanged, so a listener never sees half a change. finish reports a saved schedule and then
 * asks for dismissal, while close asks for dismissal alone.
 */
#include "PresetBrowserModel.h"

#include "engine/MacScheduleTemplate.h"

#include <QPointer>
#include <QVariantMap>

PresetBrowserModel::PresetBrowserModel(QObject* parent)
    : QObject(parent)
{
}

QVariantList PresetBrowserModel::cards()
{
    QVariantList list;
    const auto& presets = MacScheduleTemplate::all();
    for (qsizetype i = 0; i < presets.size(); ++i)
        list.append(QVariantMap { { QStringLiteral("index"), int(i) }, { QStringLiteral("name"), presets.at(i).name },
            { QStringLiteral("icon"), presets.at(i).icon3D }, { QStringLiteral("subtitle"), presets.at(i).subtitle },
            { QStringLiteral("custom"), false } });
    list.append(QVariantMap { { QStringLiteral("index"), int(presets.size()) },
        { QStringLiteral("name"), QStringLiteral("Custom") }, { QStringLiteral("icon"), QStringLiteral("PlanClock3D") },
        { QStringLiteral("subtitle"), QStringLiteral("Choose your own hours, days, and apps") },
        { QStringLiteral("custom"), true } });
    return list;
}

void PresetBrowserModel::choose(int cardIndex)
{
    const int presets = int(MacScheduleTemplate::all().size());
    if (cardIndex < 0 || cardIndex > presets)
        return;
    // With 6 presets, index 5 selects the last preset; index 6 is Custom, which stores -1 here and
    // sets the flag below.
    m_selectedPreset = cardIndex < presets ? cardIndex : -1;
    m_creatingCustom = cardIndex == presets;
    emit pageChanged();
}

void PresetBrowserModel::back()
{
    m_selectedPreset = -1;
    m_creatingCustom = false;
    emit pageChanged();
}

void PresetBrowserModel::finish(const QString& scheduleId)
{
    if (m_finished)
        return;
    m_finished = true;
    // A slot of saved may delete this object, so the guard is tested before the second signal.
    QPointer<PresetBrowserModel> self(this);
    emit saved(scheduleId);
    if (self)
        emit dismissRequested();
}

void PresetBrowserModel::close() { emit dismissRequested(); }
