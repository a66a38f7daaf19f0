#include "AppBlockingCardModel.h"

#include "AppRecords.h"
#include "FocusScreenModel.h"
#include "StatusLines.h"

#include "engine/MacBlocklistManager.h"
#include "engine/MacProtectionEngine.h"

AppBlockingCardModel::AppBlockingCardModel(QObject* parent)
    : FocusCardModel(parent)
{
}

QString AppBlockingCardModel::chosenAppsText() const
{
    const qsizetype n = m_chosenApps.size();
    if (n == 0)
        return QStringLiteral("No apps chosen yet");
    return QString::number(n) + (n == 1 ? QStringLiteral(" app") : QStringLiteral(" apps")) + QStringLiteral(" chosen");
}

void AppBlockingCardModel::setAppBlocking(bool on)
{
    auto& engine = MacProtectionEngine::shared();
    const auto answer = on ? engine.turnOnAppBlocking() : engine.turnOffAppBlocking();
    if (m_screen)
        m_screen->setHint(answer);
    refresh();
    // The switch snaps back to the engine's state even when nothing changed.
    emit changed();
}

void AppBlockingCardModel::refresh()
{
    if (!m_screen)
        return;
    const auto& engine = MacProtectionEngine::shared();
    const auto line = statuslines::appBlockingLine(m_screen->now());
    const bool isOn = engine.isAppBlockingOn();
    // Apps no longer installed that nobody knows are not counted.
    const QVariantList chosen
        = apprecords::toVariant(engine.apps(MacBlocklistManager::shared().blocklist().blockedAppBundleIDs));
    if (isOn == m_isOn && line.text == m_statusText && line.emphasised == m_statusEmphasised && chosen == m_chosenApps)
        return;
    m_isOn = isOn;
    m_statusText = line.text;
    m_statusEmphasised = line.emphasised;
    m_chosenApps = chosen;
    emit changed();
}
