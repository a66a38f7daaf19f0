/*
 * Connects the app blocking switch to the protection engine and caches what the card shows.
 * setAppBlocking() passes the wish on, shows the engine's answer as a hint and then rereads the
 * real state through refresh(). The chosen apps and sites come from the shared blocklist.
 */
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
    // Empty parts are left out and each count has its own plural: one app and two sites give "1
    // app + 2 sites chosen", no apps and one site "1 site chosen".
    const qsizetype apps = m_chosenApps.size();
    if (apps == 0 && m_chosenSites == 0)
        return QStringLiteral("No apps chosen yet");
    QStringList parts;
    if (apps > 0)
        parts << QString::number(apps) + (apps == 1 ? QStringLiteral(" app") : QStringLiteral(" apps"));
    if (m_chosenSites > 0)
        parts << QString::number(m_chosenSites)
                + (m_chosenSites == 1 ? QStringLiteral(" site") : QStringLiteral(" sites"));
    return parts.join(QStringLiteral(" + ")) + QStringLiteral(" chosen");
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
    const Blocklist& blocklist = MacBlocklistManager::shared().blocklist();
    const QVariantList chosen = apprecords::toVariant(engine.apps(blocklist.blockedAppBundleIDs));
    const qsizetype sites = blocklist.customDomains.size();
    // The site count has no property of its own but feeds chosenAppsText(), so it must be compared
    // too; otherwise adding a site would leave that text stale.
    if (isOn == m_isOn && line.text == m_statusText && line.emphasised == m_statusEmphasised && chosen == m_chosenApps
        && sites == m_chosenSites)
        return;
    m_chosenSites = sites;
    m_isOn = isOn;
    m_statusText = line.text;
    m_statusEmphasised = line.emphasised;
    m_chosenApps = chosen;
    emit changed();
}
