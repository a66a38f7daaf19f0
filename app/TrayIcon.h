#pragma once

#include "PanelToggle.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QVariantMap>

class QMenu;
class QQmlEngine;

class QSystemTrayIcon;
class QTimer;

namespace app {

class ShellCommands;

// The house in the desktop's tray. A click opens the tray panel as a
// frameless popup next to the icon; its menu holds the application's
// commands. Where no tray host runs (plain GNOME) the icon is not shown and
// the panel opens from the window's "Show panel" or the launcher's action.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(QQmlEngine& engine, ShellCommands& commands, QVariantMap panelProperties, QObject* parent = nullptr);
    ~TrayIcon() override;

    bool isHosted() const { return m_hosted; }
    QSystemTrayIcon* systemTrayIcon() const { return m_tray; }
    QQuickWindow* panelWindow() const { return m_panel; }

    void showPanel();
    void togglePanel(bool fromMenu = false);

    // Where a panel of `size` goes: next to the icon's rectangle, inside the
    // screen's free area; at the top right of the free area when the icon's
    // place is unknown.
    static QRect panelGeometry(const QRect& icon, const QSize& size, const QRect& available);

signals:
    void hostedChanged();

private:
    void updateHosted();
    bool createPanel();

    QQmlEngine& m_engine;
    ShellCommands& m_commands;
    QVariantMap m_panelProperties;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    QTimer* m_hostCheck = nullptr;
    QPointer<QQuickWindow> m_panel;
    PanelToggle m_toggle;
    bool m_hosted = false;
};

} // namespace app
