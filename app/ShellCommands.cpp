/*
 * Carries out the shell's commands on a window and a tray icon that others own. Both are held
 * through QPointer, so a command issued after either is destroyed does nothing instead of reaching
 * a dead object. About and the update check only emit signals, leaving it to a listener to show
 * something.
 */
#include "ShellCommands.h"

#include "MacUpdater.h"
#include "TrayIcon.h"

#include <QCoreApplication>

namespace app {

ShellCommands::ShellCommands(QObject* parent)
    : QObject(parent)
{
}

QString ShellCommands::applicationName() const { return QCoreApplication::applicationName(); }

QString ShellCommands::version() const { return QCoreApplication::applicationVersion(); }

QString ShellCommands::buildNumber() const
{
    // Empty as well when the application object exists but nobody set the property on it.
    return QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber").toString() : QString();
}

bool ShellCommands::trayAvailable() const { return m_tray && m_tray->isHosted(); }

void ShellCommands::setTrayIcon(TrayIcon* tray)
{
    m_tray = tray;
    connect(tray, &TrayIcon::hostedChanged, this, &ShellCommands::trayAvailableChanged);
    // Emitted by hand because the tray looks for its host in its own constructor, before this
    // connection could hear hostedChanged.
    emit trayAvailableChanged();
}

bool ShellCommands::focusMainWindow()
{
    if (!m_mainWindow)
        return false;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (m_mainWindow->windowStates() & Qt::WindowMinimized)
        m_mainWindow->setWindowStates(m_mainWindow->windowStates() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->requestActivate();
    return true;
}

void ShellCommands::returnFocusToMainWindow()
{
    if (m_mainWindow && m_mainWindow->isVisible() && !(m_mainWindow->windowStates() & Qt::WindowMinimized))
        m_mainWindow->requestActivate();
}

void ShellCommands::showPanel()
{
    if (m_tray)
        m_tray->showPanel();
}

void ShellCommands::showAbout() { emit aboutRequested(); }

void ShellCommands::checkForUpdates() { emit updateMessage(MacUpdater::shared().checkForUpdates()); }

void ShellCommands::quit() { QCoreApplication::quit(); }

} // namespace app
