/*
 * Keeps an icon in the desktop's tray and a QML panel that is built on first use and then reused.
 * Icon clicks and the menu's panel entry go through togglePanel, where PanelToggle decides between
 * opening and hiding; showPanel always opens, building, placing and activating the window. A timer
 * keeps looking for a tray host, and its result decides whether the icon's position is used for
 * placing the panel.
 */
#include "TrayIcon.h"

#include "HouseSymbol.h"
#include "ShellCommands.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

Q_LOGGING_CATEGORY(lcTray, "com.quorvanel.Tray")

namespace app {
namespace {
    const QString kPanelUrl = QStringLiteral("qrc:/qt/qml/Quorvanel/Shell/TrayPanelWindow.qml");
} // namespace

// The engine and the commands are kept as references, so both must outlive this object and the
// panel built from them.
TrayIcon::TrayIcon(QQmlEngine& engine, ShellCommands& commands, QVariantMap panelProperties, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_commands(commands)
    , m_panelProperties(std::move(panelProperties))
{
    m_tray = new QSystemTrayIcon(HouseSymbol::icon(QColor(0xF4, 0xB4, 0x8C)), this);
    m_tray->setToolTip(QStringLiteral("Quorvanel"));
    // It has no parent, and setContextMenu does not take ownership, so the destructor deletes it.
    m_menu = new QMenu;
    m_menu->addAction(QStringLiteral("Open Quorvanel"), &m_commands, [this] { m_commands.focusMainWindow(); });
    // Pressed again (from a screen reader, say) it closes the panel.
    m_menu->addAction(QStringLiteral("Show panel"), this, [this] { togglePanel(true); });
    // aboutToShow comes before the menu is visible, so m_toggle knows of the menu before its panel
    // entry can call togglePanel(true).
    connect(m_menu, &QMenu::aboutToShow, &m_toggle, &PanelToggle::menuOpening);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("About Quorvanel"), &m_commands, &ShellCommands::showAbout);
    m_menu->addAction(QStringLiteral("Check for Updates…"), &m_commands, &ShellCommands::checkForUpdates);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Quit Quorvanel"), &m_commands, &ShellCommands::quit);
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            togglePanel();
    });
    // A tray host can start after us (or go away); look again now and then.
    m_hostCheck = new QTimer(this);
    m_hostCheck->setInterval(3000);
    connect(m_hostCheck, &QTimer::timeout, this, &TrayIcon::updateHosted);
    m_hostCheck->start();
    // Looks at once rather than after the first three seconds. Nobody can be connected to
    // hostedChanged yet, so the owner has to read isHosted() for the starting state.
    updateHosted();
}

TrayIcon::~TrayIcon()
{
    // The tray icon and the timer are children and go with this object; the menu and the panel are
    // not. Deleting a panel that was never built is a delete of null.
    delete m_menu;
    delete m_panel;
}

void TrayIcon::updateHosted()
{
    const bool hosted = QSystemTrayIcon::isSystemTrayAvailable();
    if (hosted && !m_tray->isVisible())
        m_tray->show();
    // m_hosted starts false, so a first look that finds no host emits and logs nothing.
    if (hosted == m_hosted)
        return;
    m_hosted = hosted;
    qCInfo(lcTray) << (hosted ? "Tray host found: the house is in the tray" : "No tray host: panel from the window");
    emit hostedChanged();
}

bool TrayIcon::createPanel()
{
    if (m_panel)
        return true;
    QQmlComponent component(&m_engine, QUrl(kPanelUrl));
    QVariantMap properties = m_panelProperties;
    // Inserted last, so it replaces a "shell" entry the caller may have passed.
    properties.insert(QStringLiteral("shell"), QVariant::fromValue(&m_commands));
    QObject* object = component.createWithInitialProperties(properties);
    m_panel = qobject_cast<QQuickWindow*>(object);
    // Null both when the QML failed to load and when its root is not a window; in the second case
    // the object exists and must be deleted here. The next call tries again.
    if (!m_panel) {
        qCWarning(lcTray).noquote() << "Tray panel could not be built:" << component.errorString();
        delete object;
        return false;
    }
    m_toggle.watch(m_panel);
    return true;
}

// With a free area of 1920x1048 starting at (0,32), a 360x480 panel and a 24x24 icon at (1800,0),
// the icon's centre is (1811,11). The panel is first put at left 1631 and top 29, then clamped to
// left 1560 and top 32, flush with the right edge.
QRect TrayIcon::panelGeometry(const QRect& icon, const QSize& size, const QRect& available)
{
    QRect panel(QPoint(0, 0), size);
    if (!icon.isValid() || icon.isEmpty()) {
        panel.moveTopRight(available.topRight() + QPoint(-8, 8));
        return panel;
    }
    panel.moveLeft(icon.center().x() - size.width() / 2);
    // Below an icon in the upper half of the screen, above one lower down.
    if (icon.center().y() < available.center().y())
        panel.moveTop(icon.bottom() + 6);
    else
        panel.moveBottom(icon.top() - 6);
    // QRect::right() is left + width - 1, hence the + 1. qMax keeps the upper bound from falling
    // below the lower one, so a panel larger than the area starts at its left or top edge.
    panel.moveLeft(
        qBound(available.left(), panel.left(), qMax(available.left(), available.right() - size.width() + 1)));
    panel.moveTop(qBound(available.top(), panel.top(), qMax(available.top(), available.bottom() - size.height() + 1)));
    return panel;
}

void TrayIcon::showPanel()
{
    if (!createPanel())
        return;
    const QRect icon = m_hosted ? m_tray->geometry() : QRect();
    // An unknown icon position falls back to the screen under the cursor, then to the primary one.
    QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        m_panel->setGeometry(panelGeometry(icon, m_panel->size(), screen->availableGeometry()));
    m_panel->show();
    m_panel->raise();
    m_panel->requestActivate();
}

void TrayIcon::togglePanel(bool fromMenu)
{
    if (m_toggle.pressOpens(fromMenu))
        showPanel();
    else if (m_panel)
        m_panel->hide();
}

} // namespace app
