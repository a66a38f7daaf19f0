#include "EnforcerAgentMain.h"

#include "EnforcerAgent.h"
#include "FocusRuntime.h"

#include "engine/AppIdentities.h"
#include "platform/EnforcerProcess.h"
#include "platform/InstallLocation.h"
#include "platform/TerminationSignals.h"
#include "platform/Workspace.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace enforcement {

int runEnforcerAgent(int argc, char* argv[], const std::function<void()>& startHigherLayers)
{
    // Another agent holds the lock: it keeps running, we leave quietly. Any
    // other failure means no agent blocks: leave with an error, so the
    // service manager tries again, and tell the window why.
    EnforcerAgent& agent = EnforcerAgent::shared();
    if (!agent.takeLock()) {
        if (agent.lockFailure().isEmpty())
            return 0;
        platform::EnforcerProcess::writeAgentFailure(agent.lockFailure());
        return 1;
    }
    platform::EnforcerProcess::clearAgentFailure();

    // Shields need a display; without one (started by the user's service
    // manager before the session's display is known) the agent still holds
    // the lock, beats and ends blocked programs. On Wayland the shields are
    // native windows (Qt 6.4 would pick X11 on GNOME by itself).
    const bool platformChosenHere = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (platformChosenHere)
        qputenv("QT_QPA_PLATFORM",
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb;offscreen" : "wayland;xcb;offscreen");
    // Shields are plain drawings: the software renderer draws them without
    // loading a GPU driver into a process that otherwise sits idle all day.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // They reach a Wayland compositor as shared-memory buffers. Left to
    // itself, Qt's Wayland plugin still brings up EGL with the first window,
    // and with it Mesa's rasteriser and LLVM: some 50 MB that stay resident
    // after the shields have gone. No buffer integration keeps EGL out (Qt
    // says once that it found none).
    if (qEnvironmentVariableIsEmpty("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
        qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Quorvanel"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("trevanholt.com"));
    QGuiApplication::setDesktopFileName(appidentities::kOwnID);
    // No window of ours may end the agent by closing.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    platform::quitOnTerminationSignals();
    if (platform::EnforcerProcess::executablePath().isEmpty())
        platform::EnforcerProcess::setExecutablePath(platform::InstallLocation::ownExecutable());

    // The first beat already tells the window whether it must count usage.
    agent.setSeesWindows(platform::Workspace::shared().hasWindowSystem());
    agent.start();
    FocusRuntime::startAgentRuntime(agent, platformChosenHere);
    if (startHigherLayers)
        startHigherLayers();

    application.exec();
    return 0;
}

} // namespace enforcement
