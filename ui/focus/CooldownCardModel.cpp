/*
 * Offers the two cooldown lengths and passes a new choice to the shared settings. Nothing is
 * cached here: each getter asks the settings again, so changed() is all QML needs to pick up a new
 * value. Blocking and protection follow the same path through the helpers optionsOf() and
 * pendingLine().
 */
#include "CooldownCardModel.h"

#include "FocusScreenModel.h"
#include "StatusLines.h"

#include "engine/MacFocusSessionSettings.h"

#include <QVariantMap>

namespace {

using Choices = QList<MacFocusSessionSettings::Choice>;

MacFocusSessionSettings& rules() { return MacFocusSessionSettings::shared(); }

// The id is the choice's value, the same number that selectBlocking() and selectProtection() take
// back. No choice is locked here; the settings answer after the selection.
QVariantList optionsOf(const Choices& choices)
{
    QVariantList list;
    for (const auto& choice : choices)
        list.append(QVariantMap { { QStringLiteral("id"), choice.value }, { QStringLiteral("label"), choice.label },
            { QStringLiteral("isLocked"), false } });
    return list;
}

// Looks the waiting value up among the choices to get its label. The line is empty when nothing is
// pending or when the value matches no choice.
QString pendingLine(std::optional<int> pending, const Choices& choices)
{
    if (!pending)
        return {};
    for (const auto& choice : choices)
        if (choice.value == *pending)
            return QStringLiteral("Changing to ") + statuslines::shortCooldownLabel(choice.label)
                + QStringLiteral(" after this wait");
    return {};
}

} // namespace

CooldownCardModel::CooldownCardModel(QObject* parent)
    : FocusCardModel(parent)
{
}

QVariantList CooldownCardModel::blockingOptions()
{
    return optionsOf(MacFocusSessionSettings::blockingCooldownChoices());
}

QVariantList CooldownCardModel::protectionOptions()
{
    return optionsOf(MacFocusSessionSettings::protectionCooldownChoices());
}

int CooldownCardModel::blockingSeconds() const { return rules().appBlockingCooldownSeconds(); }

int CooldownCardModel::protectionSeconds() const { return rules().protectionCooldownSeconds(); }

QString CooldownCardModel::blockingLabel() const
{
    return statuslines::shortCooldownLabel(rules().blockingCooldownLabel());
}

QString CooldownCardModel::protectionLabel() const
{
    return statuslines::shortCooldownLabel(rules().protectionCooldownLabel());
}

QString CooldownCardModel::blockingPendingLine() const
{
    return pendingLine(rules().pendingAppBlockingSeconds(), MacFocusSessionSettings::blockingCooldownChoices());
}

QString CooldownCardModel::protectionPendingLine() const
{
    return pendingLine(rules().pendingProtectionSeconds(), MacFocusSessionSettings::protectionCooldownChoices());
}

void CooldownCardModel::selectBlocking(int seconds)
{
    // The settings decide what becomes of the choice. The signal below is sent whatever they
    // answer, so the row shows the length in force and any pending line, not merely what was
    // tapped.
    const auto answer = rules().setBlockingCooldown(seconds);
    if (m_screen)
        m_screen->setHint(answer);
    emit changed();
}

void CooldownCardModel::selectProtection(int seconds)
{
    const auto answer = rules().setProtectionCooldown(seconds);
    if (m_screen)
        m_screen->setHint(answer);
    emit changed();
}
