/*
 * Relays each derivedChanged of the attached screen as the card's own changed signal; setScreen
 * drops the old screen's connection before it makes a new one.
 */
#include "FocusCardModel.h"

FocusCardModel::FocusCardModel(QObject* parent)
    : QObject(parent)
{
}

void FocusCardModel::setScreen(FocusScreenModel* screen)
{
    if (m_screen == screen)
        return;
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (m_screen)
        connect(m_screen, &FocusScreenModel::derivedChanged, this, &FocusCardModel::refresh);
    emit screenChanged();
    refresh();
}

void FocusCardModel::refresh() { emit changed(); }
