/*
 * Drives the adult-sites switch and its status line. refresh() reads one AdultSitesState, derives
 * every displayed flag from it and signals on a difference. setAdultSitesOn() either starts
 * protection, explains through the screen's hint why it must stay on, or requests the turn-off and
 * opens its dialog. All of this needs the attached screen, which supplies the time and shows the
 * hints.
 */
#include "AdultSitesCardModel.h"

#include "FocusScreenModel.h"
#include "StatusLines.h"

#include "engine/MacContentProtectionManager.h"
#include "engine/MacProtectionEngine.h"
#include "platform/Clock.h"
#include "webblock/MacContentFilterManager.h"

#include <QCoreApplication>

AdultSitesCardModel::AdultSitesCardModel(QObject* parent)
    : FocusCardModel(parent)
{
}

void AdultSitesCardModel::refresh()
{
    if (!m_screen)
        return;
    const auto input = statuslines::AdultSitesState::current();
    const auto line = statuslines::adultSitesLine(input, m_screen->now());
    State next;
    // A pending turn-off shows the switch as off although protectionOn is still true.
    next.isOn = input.protectionOn && !input.disableUnlocksAt;
    next.text = line.text;
    next.emphasised = line.emphasised;
    next.warning = line.warning;
    next.turnOff = input.canCompleteDisable;
    // Only where there is an installed copy to open: elsewhere no relaunch
    // can help.
    next.relaunch = line.warning && input.developmentRun
        && webblock::MacContentFilterManager::shared().repair()
            == webblock::MacContentFilterManager::Repair::openInstalledCopy;
    // The warning waits for filterResolved, so a filter whose state isn't known yet doesn't raise
    // it.
    next.filterWarning = input.protectionOn && input.filterResolved && !input.filterActive;
    if (next == m_state)
        return;
    m_state = next;
    emit changed();
}

void AdultSitesCardModel::openTurnOff()
{
    if (m_screen)
        m_screen->setShowAdultOff(true);
}

QString AdultSitesCardModel::relaunchTitle()
{
    return webblock::MacContentFilterManager::repairTitle(webblock::MacContentFilterManager::Repair::openInstalledCopy);
}

void AdultSitesCardModel::relaunchFromProgramsFolder()
{
    webblock::MacContentFilterManager::shared().moveToProgramsFolder();
}

void AdultSitesCardModel::setAdultSitesOn(bool on)
{
    if (!m_screen)
        return;
    auto& protection = MacContentProtectionManager::shared();
    auto& filter = webblock::MacContentFilterManager::shared();
    auto& engine = MacProtectionEngine::shared();
    if (on) {
        // When a turn-off is ready to be completed, the user is sent to that dialog instead of
        // starting protection again.
        if (protection.canCompleteDisable()) {
            m_screen->setShowAdultOff(true);
            return;
        }
        m_screen->setHint(std::nullopt);
        // Turning protection on goes on after the screen closed; only a
        // screen still there hears how the filter did.
        QPointer<FocusScreenModel> screen = m_screen;
        // The continuation is tied to qApp and captures a QPointer, not this, so it may run after
        // this model or the screen is gone. The pointer is therefore tested again inside, and an
        // empty health title means there is nothing to report.
        QCoro::connect(protection.enable(), qApp, [screen] {
            const auto health = webblock::MacContentFilterManager::shared().healthTitle();
            if (!screen || !health)
                return;
            screen->setHint(health);
            screen->setShowFilterHelp(true);
        });
    } else if (engine.isStrictModeActive()) {
        m_screen->setHint(QStringLiteral("Strict mode keeps adult sites on."));
    } else if (engine.isAnyBlockActive(platform::Clock::now())) {
        // The wording follows the filter: "stay blocked" is claimed only while it is active;
        // otherwise the text says "stay on" and adds the health title if there is one.
        if (filter.isFilterActive()) {
            m_screen->setHint(QStringLiteral("Adult sites stay blocked during a block."));
        } else if (const auto health = filter.healthTitle()) {
            m_screen->setHint(QStringLiteral("Adult sites stay on during a block. ") + *health);
            m_screen->setShowFilterHelp(true);
        } else {
            m_screen->setHint(QStringLiteral("Adult sites stay on during a block."));
        }
    } else {
        protection.requestDisable();
        m_screen->setShowAdultOff(true);
    }
    refresh();
    // refresh() is silent when the state is unchanged, as after a refusal. This extra signal makes
    // QML reread isOn and put the switch back.
    emit changed();
}
