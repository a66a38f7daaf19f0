/*
 * Feeds the strict-mode switch and its texts from the protection engine, and answers a request to
 * switch on with either the warning sheet or a hint on the screen. The request itself does not
 * enable strict mode.
 */
#include "StrictModeCardModel.h"

#include "FocusScreenModel.h"

#include "engine/MacFocusSessionSettings.h"
#include "engine/MacProtectionEngine.h"

StrictModeCardModel::StrictModeCardModel(QObject* parent)
    : FocusCardModel(parent)
{
}

bool StrictModeCardModel::active() const { return MacProtectionEngine::shared().isStrictModeActive(); }

QString StrictModeCardModel::subtitle() const
{
    return active() ? QStringLiteral("Protection sealed · add apps, create schedules, or extend blocks anytime")
                    : QStringLiteral("Lock protection so it can't be weakened or turned off");
}

QString StrictModeCardModel::statusText() const { return MacProtectionEngine::shared().strictModeStatusText(); }

void StrictModeCardModel::requestStrictMode(bool on)
{
    // These requests have nothing to do, yet changed is still emitted so the switch rereads active
    // and gives up the clicked position.
    if (!on || !m_screen || active()) {
        emit changed();
        return;
    }
    if (MacFocusSessionSettings::shared().hasAnythingToProtect())
        m_screen->setShowStrictWarning(true);
    else
        m_screen->setHint(QStringLiteral("Choose what to block before Strict Mode."));
    // The switch reads the engine, so it springs back to off.
    emit changed();
}
