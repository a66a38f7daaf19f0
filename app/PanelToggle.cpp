/*
 * Decides whether a tray press opens or closes the panel. Each hide of the watched panel restarts
 * a timer, menuOpening saves the state for a press from the menu, and pressOpens turns one of the
 * two into its answer.
 */
#include "PanelToggle.h"

#include <utility>

namespace app {

PanelToggle::PanelToggle(QObject* parent)
    : QObject(parent)
{
}

void PanelToggle::watch(QWindow* panel)
{
    if (m_panel == panel)
        return;
    // Otherwise hides of the former panel would still restart the timer.
    if (m_panel)
        disconnect(m_panel, nullptr, this, nullptr);
    m_panel = panel;
    if (panel)
        connect(panel, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                m_sinceHidden.start();
        });
}

bool PanelToggle::openOrJustClosed() const
{
    if (!m_panel)
        return false;
    return m_panel->isVisible() || (m_sinceHidden.isValid() && m_sinceHidden.elapsed() < kRecentMs);
}

void PanelToggle::menuOpening() { m_openAtMenu = openOrJustClosed(); }

bool PanelToggle::pressOpens(bool fromMenu)
{
    // The exchange clears the saved state, so one menu opening serves one press.
    const bool wasOpen = fromMenu ? std::exchange(m_openAtMenu, false) : openOrJustClosed();
    // Once answered, a quick second press opens again.
    m_sinceHidden.invalidate();
    return !wasOpen;
}

} // namespace app
