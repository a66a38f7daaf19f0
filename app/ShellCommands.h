#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

namespace app {

class TrayIcon;

// The application's commands, shared by the tray menu, the tray panel and
// the main window: open the window, the panel, About, "Check for Updates…",
// Quit. There is no "New": the program has one window.
class ShellCommands : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString applicationName READ applicationName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY trayAvailableChanged)
public:
    explicit ShellCommands(QObject* parent = nullptr);

    QString applicationName() const;
    QString version() const;
    QString buildNumber() const;
    bool trayAvailable() const;

    void setMainWindow(QWindow* window) { m_mainWindow = window; }
    QWindow* mainWindow() const { return m_mainWindow; }
    void setTrayIcon(TrayIcon* tray);

    // Brings the one main window forward (restoring it when minimised or
    // closed). False when there is no main window.
    Q_INVOKABLE bool focusMainWindow();
    // Gives the keyboard back to the main window where it is shown (after
    // the tray panel closes), leaving a hidden or minimised one as it is.
    Q_INVOKABLE void returnFocusToMainWindow();
    Q_INVOKABLE void showPanel();
    Q_INVOKABLE void showAbout();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quit();

signals:
    void trayAvailableChanged();
    void aboutRequested();
    void updateMessage(const QString& text);

private:
    QPointer<QWindow> m_mainWindow;
    QPointer<TrayIcon> m_tray;
};

} // namespace app
